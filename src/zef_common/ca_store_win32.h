// The certificates of a PEM file as the only trust anchors of an https
// check (the HTTP client's CA file on Windows): WinHTTP is told to let an
// unknown root through the handshake, and the server's chain is then checked
// here against these certificates and nothing else.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <memory>
#include <string>

class ZEF_CaStore {
 public:
  // The file's "CERTIFICATE" blocks; null when it cannot be read, is larger
  // than a CA bundle would be, or holds none.
  static std::unique_ptr<ZEF_CaStore> load(const std::wstring& path);
  ~ZEF_CaStore();
  ZEF_CaStore(const ZEF_CaStore&) = delete;
  ZEF_CaStore& operator=(const ZEF_CaStore&) = delete;

  // Whether server's chain (with the certificates the server sent) ends in
  // one of these certificates, has no other fault (time, signature, usage,
  // a partial chain) and names host.
  bool vouchesFor(PCCERT_CONTEXT server, const std::wstring& host) const;

 private:
  explicit ZEF_CaStore(HCERTSTORE store) : store_(store) {}
  HCERTSTORE store_;
};
