#include "app/about.h"

#include "tarnlo_settings.h"

std::string ZEF_About_versionText(std::string_view firstLine) {
  std::string text(firstLine);
  text += "\n";
  text += zef_settings::kCopyright;
  // The licence's name and its address on two lines, which keeps them within 80 columns.
  text += "\nLicense " + std::string(zef_settings::kLicense) +
          ": Apache License, Version 2.0\n<https://www.apache.org/licenses/LICENSE-2.0>\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}
