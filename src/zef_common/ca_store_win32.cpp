/*
 * Loads the certificates of a PEM file into an in-memory store and later judges a server's chain
 * against that store. Loading cuts the text at the BEGIN and END markers, decodes each block and
 * yields an object only if at least one certificate went in. The check lets the system build a
 * chain, overlooks an untrusted root at that stage, then demands that the root be in the store,
 * and last applies the SSL policy for name and dates.
 */
#include "zef_common/ca_store_win32.h"

#include <winhttp.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// The system's whole bundle is a few hundred kilobytes.
constexpr std::uintmax_t kFileMax = 16u * 1024 * 1024;

struct StoreClose {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
using StorePtr = std::unique_ptr<void, StoreClose>;

struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};

// Decodes in two calls: the first, without a buffer, only reports the size to allocate, the second
// fills der. A duplicate certificate still returns true, because the entry already in the store is
// used.
bool addBlock(HCERTSTORE store, std::string_view block) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr) ||
      size == 0)
    return false;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
    return false;
  return CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                          CERT_STORE_ADD_USE_EXISTING, nullptr) != FALSE;
}

}  // namespace

std::unique_ptr<ZEF_CaStore> ZEF_CaStore::load(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff length = in.tellg();
  // A failed tellg gives -1, so this test refuses it together with an empty file.
  if (length <= 0 || static_cast<std::uintmax_t>(length) > kFileMax) return nullptr;
  in.seekg(0);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  StorePtr store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) return nullptr;
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const std::size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    // A block that does not decode is skipped without failing the file. With BEGIN at 0 and END at
    // 100, the block is the first 125 characters and the search resumes at 125.
    if (addBlock(store.get(), std::string_view(text).substr(at, end + kEnd.size() - at))) ++added;
    at = end + kEnd.size();
  }
  if (added == 0) return nullptr;
  return std::unique_ptr<ZEF_CaStore>(new ZEF_CaStore(store.release()));
}

ZEF_CaStore::~ZEF_CaStore() { CertCloseStore(store_, 0); }

bool ZEF_CaStore::vouchesFor(PCCERT_CONTEXT server, const std::wstring& host) const {
  if (!server) return false;
  // Intermediates may come from the file or from the server.
  StorePtr pool(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!pool || !CertAddStoreToCollection(pool.get(), store_, 0, 0)) return false;
  // The result is ignored: if missing intermediates leave the chain partial, the error mask below
  // refuses it.
  if (server->hCertStore) CertAddStoreToCollection(pool.get(), server->hCertStore, 0, 0);

  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, pool.get(), &para, 0, nullptr, &raw))
    return false;
  const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw);
  if (chain->cChain != 1 || chain->rgpChain[0]->cElement == 0) return false;

  // An untrusted root is expected (the file's CA is not the system's); every
  // other fault stays one. Revocation was not asked for.
  constexpr DWORD kExpected = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                              CERT_TRUST_IS_OFFLINE_REVOCATION;
  // An untrusted root (0x20) that is also out of date (0x01) gives 0x21; the mask leaves 0x01, so
  // it is refused.
  if ((chain->TrustStatus.dwErrorStatus & ~kExpected) != 0) return false;

  // The root must be one of the file's certificates, byte for byte.
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  // Elements run from the server's certificate at index 0 up to the root, which is therefore last.
  PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
  if (!found) return false;
  CertFreeCertificateContext(found);

  // The name and the dates, as the system checks a server.
  std::wstring name = host;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
  extra.cbSize = sizeof extra;
  extra.dwAuthType = AUTHTYPE_SERVER;
  extra.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  extra.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &extra;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // A true return only means that the policy could be evaluated; the verdict itself is in
  // status.dwError.
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) &&
         status.dwError == 0;
}
