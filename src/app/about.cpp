#include "app/about.h"

#include "tarnlo_settings.h"

std::string ZEF_About_versionText(std::string_view firstLine) {
  std::string text(firstLine);
  text += "\n";
  text += zef_settings::kCopyright;
  text += "\nLicense " + std::string(zef_settings::kLicense) +
          ": Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}
