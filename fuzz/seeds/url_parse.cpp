// Writes a starting corpus for fuzz_url_parse: the URL forms the HTTP client
// serves and a few it refuses.
#include "common/seed_writer.h"

namespace {

constexpr const char* kTexts[] = {
    "http://127.0.0.1:8080/update/index.txt",
    "https://updates.example.com/packages/RQ17.zip",
    "HTTPS://Example.COM:8443/a?b=c#d",
    "http://[::1]:9000/x",
    "http://[fe80::1%25eth0]/x",
    "example.com/path",
    "http://user@host/x",
    "http://host:0/x",
    "http://host:65535/x",
    "http://host:99999999999/x",
    "http://host",
    "ftp://host/http://other/",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_url_parse");
  if (!seeds.usable()) return 2;
  int n = 0;
  for (const char* text : kTexts) seeds.put(std::to_string(n++), std::string_view(text));
  return seeds.finish();
}
