// Writes a starting corpus for fuzz_dashcam_ini: the forms of "DiskInfo.ini"
// the reader must tell apart.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::vector<std::string> texts = {
      "[Part_0]\r\nSize=2048\r\n",
      "; card\r\n[Part_1]\r\nSize=1\r\n[part_0]\r\nName=x\r\nsize=0x0800\r\n",
      "[Part_0]\nSize = 12\n[Part_01]\n",
      "[Part_0]\nSize=\n",
      "#[Part_0]\n[Part_0] ; the first\n;Size=3\nSize=  0x12345678AB\n",
      "[Part_0]\nSize=99999999999 sectors\n",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::ofstream(std::filesystem::path(argv[1]) / ("seed" + std::to_string(i)), std::ios::binary)
        << texts[i];
  }
  return 0;
}
