// The forms a publication's proof reads from files and records: DER
// signatures, public and private key PEMs, the product record's key field,
// hex digests, PEM armour, and the information file's keys and pins. Every
// parse that succeeds must give back what its writer makes of the result.
#include <cstdint>
#include <string>

#include "package/Publication.h"
#include "tools/stubpack/InfoFile.h"
#include "tools/stubpack/KeyFormat.h"
#include "util/CryptoFormat.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void Signatures(const std::string& bytes) {
    if (const auto raw = crypto::RawSignatureFromDer(bytes)) Check(crypto::DerFromRawSignature(*raw) == bytes);
}

void Keys(const std::string& bytes) {
    if (const auto key = crypto::ParsePublicKeyPem(bytes))
        Check(crypto::ParsePublicKeyPem(crypto::PublicKeyPem(*key)) == key);
    const publication::TKeyField field = publication::ParseKeyField(bytes);
    if (field.state == publication::TKeyField::State::Key)
        Check(publication::ParseKeyField(publication::KeyFieldText(field.key)).key == field.key);
    if (const auto digest = crypto::ParseDigestHex(bytes))
        Check(crypto::ParseDigestHex(crypto::DigestHex(*digest)) == digest);
    if (const auto body = crypto::PemBody(bytes, "PUBLIC KEY"))
        Check(crypto::PemBody(crypto::PemText(*body, "PUBLIC KEY"), "PUBLIC KEY") == body);
}

// The input as a PEM and as the DER inside PKCS#8 and SEC1 armour.
void PrivateKeys(const std::string& bytes) {
    const Text pems[] = {bytes, crypto::PemText(bytes, "PRIVATE KEY"), crypto::PemText(bytes, "EC PRIVATE KEY")};
    for (const Text& pem : pems) {
        const auto key = signing::ParsePrivateKeyPem(pem);
        if (!key) continue;
        const auto again = signing::ParsePrivateKeyPem(signing::PrivateKeyPem(*key));
        Check(again && again->scalar == key->scalar && again->point == key->point);
    }
}

// A key set is read back, a key removed reads as none, and pins read back.
void InfoFiles(const std::string& bytes) {
    (void)infofile::UpdateFile(bytes);
    Check(infofile::RawValue(infofile::SetValue(bytes, agentkey::SizeOfUpdateFile, "42"), agentkey::SizeOfUpdateFile) ==
          "42");
    Check(infofile::RawValue(infofile::RemoveValue(bytes, agentkey::SHA256OfInformFile), agentkey::SHA256OfInformFile)
              .empty());
    crypto::TDigest digest{};
    digest.fill(0x5A);
    const Text pinned = infofile::WithPins(bytes, std::nullopt, infofile::TPin{7, digest});
    const infofile::TPublishedFile inform = infofile::InformFile(pinned);
    Check(inform.size == 7 && inform.sha256 == digest && !infofile::UpdateFile(pinned).size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Signatures(bytes);
    Keys(bytes);
    PrivateKeys(bytes);
    InfoFiles(bytes);
    return 0;
}
