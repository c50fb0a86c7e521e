// stubpack keygen, publish and verify --publication: the publisher's key
// pair, a publication written as a whole (the information file with the
// pins of the files it names, and its detached signature), and the check a
// keyed agent makes of a publication, for the publisher's CI. Every file is
// opened once and proved through that handle.
#include <optional>
#include <vector>

#include "net/DownloadRules.h"
#include "package/PackFormat.h"
#include "package/PackX.h"
#include "package/Publication.h"
#include "tools/stubpack/Cli.h"
#include "tools/stubpack/Fingerprint.h"
#include "tools/stubpack/InfoFile.h"
#include "tools/stubpack/KeyFormat.h"
#include "tools/stubpack/Signing.h"
#include "util/Crypto.h"
#include "util/Numbers.h"
#include "util/Platform.h"

namespace {

// Caps the private key file that ReadPrivateKey reads whole at 65,536 bytes (64 << 10).
constexpr uint64_t kMaxKeyFile = 64u << 10;
// The agent reads both pins' sizes as 32-bit numbers.
constexpr uint64_t kMaxPublishedFile = 0x7FFFFFFF;
// An inform file is read whole for its token.
constexpr uint64_t kMaxInformFile = 16u << 20;

Text Quoted(const Text& text) { return "\"" + text + "\""; }

// An empty folder leaves the name alone, so it is found relative to the current folder. For
// example, folder "out" and name "a.exe" give "out", the platform separator, then "a.exe".
Text InFolder(const Text& folder, const Text& name) {
    return folder.empty() ? name : folder + platform::kPathSeparator + name;
}

// --- keygen ---------------------------------------------------------------

bool WriteNewFile(const Text& path, const std::string& bytes, bool ownerOnly, Text& error) {
    // CreateNew makes a new file and does not open one that is there already. ownerOnly is true
    // only for the private key. If the open fails, the error adds the hint that the file may
    // exist; a failed write after a good open gets no hint.
    platform::File file = platform::File::CreateNew(path, ownerOnly);
    if (file.valid() && file.Write(bytes.data(), bytes.size())) return true;
    error = "cannot write " + Quoted(path) + (file.valid() ? Text() : Text(" (does it exist already?)"));
    return false;
}

// --- keys -----------------------------------------------------------------

bool ReadPrivateKey(const Text& path, signing::TPrivateKey& key, Text& error) {
    std::string pem;
    // The read is bounded by kMaxKeyFile, and ReadWholeFile's own error is passed through as it
    // is.
    if (!cli::ReadWholeFile(path, kMaxKeyFile, pem, error)) return false;
    const std::optional<signing::TPrivateKey> parsed = signing::ParsePrivateKeyPem(pem);
    if (!parsed) {
        error = path + ": not an unencrypted P-256 private key with its public key "
                       "(a PKCS#8 \"PRIVATE KEY\" or SEC1 \"EC PRIVATE KEY\" PEM)";
        return false;
    }
    // key is assigned only after a successful parse, so on failure the caller's key is left
    // untouched.
    key = *parsed;
    return true;
}

// The DER signature over the text; checked by the key's public half before
// it is handed out, so that no signature is written that an agent refuses.
bool SignText(const Text& text, const signing::TPrivateKey& key, std::string& der, Text& error) {
    // Sha256 returns an optional. SignDigest is called only when a digest exists, and it writes
    // its own reason into error.
    const std::optional<crypto::TDigest> digest = crypto::Sha256(text);
    const std::optional<crypto::TRawSignature> raw =
        digest ? signing::SignDigest(key, *digest, error) : std::nullopt;
    if (!raw) return false;
    // This check catches a key file whose stored public point does not belong to its scalar. Such
    // a file signs without complaint, but an agent pinned to that point would refuse the result.
    if (crypto::VerifyP256(key.point, *digest, *raw) != crypto::Verdict::Valid) {
        error = "the signature does not verify by the key file's public key: it is not the private key's own";
        return false;
    }
    // The raw r||s pair is converted to DER, the form written beside the information file.
    // CheckSignature reads that form back through RawSignatureFromDer.
    der = crypto::DerFromRawSignature(*raw);
    return true;
}

// --- published files ------------------------------------------------------

// What one published file proves: read through one handle.
struct TProvedFile {
    // Set to folder joined with name before anything else is checked, so callers can name the file
    // in errors even when proving fails early.
    Text path;
    // size comes from the open handle. sha256 is the digest of exactly those size bytes, read
    // through the same handle.
    infofile::TPin pin;
    // nullopt when the file carries no token or its token cannot be decoded. Callers decide
    // whether that is a fault.
    std::optional<Text> token;  // the product token it carries, decoded
    // Filled only by SetupToken, and only for a pack; it stays empty for inform files and for
    // non-pack update files.
    Text keyField;              // an update file's publisher key field
};

// The product token of an update file (a setup of the product).
std::optional<Text> SetupToken(const platform::File& file, Text& keyField) {
    // The trailer and header records are read from the handle already open, not by reopening the
    // path.
    const TGFileInfo info(file);
    // Without the pack magic the file is not a setup: the result is nullopt and keyField is not
    // touched.
    if (info.trailer.PackMagic != pack::kPackMagic) return std::nullopt;
    keyField = info.PublisherKey();
    return TryDecodeToken(info.AgentToken(false));
}

// An inform file's SHA-256 and product token: read whole, once.
bool ReadInformFile(const platform::File& file, TProvedFile& proved) {
    // The buffer has exactly pin.size bytes. ProveFile has already capped that size at
    // kMaxInformFile.
    std::string bytes(static_cast<size_t>(proved.pin.size), '\0');
    // An empty file skips ReadAt and hashes the empty string. A short read counts as failure, so a
    // file that shrank cannot be hashed as if whole.
    if (!bytes.empty() && file.ReadAt(0, &bytes[0], bytes.size()) != bytes.size()) return false;
    const std::optional<crypto::TDigest> digest = crypto::Sha256(bytes);
    if (!digest) return false;
    proved.pin.sha256 = *digest;
    // The token is taken from the same bytes that were hashed, so the pin and the token describe
    // one content.
    proved.token = SplitTokenText(bytes).token;
    return true;
}

// An update file's SHA-256 and product token, read through the handle.
bool ReadUpdateFile(const platform::File& file, TProvedFile& proved) {
    // The hash stops at pin.size bytes, the size read earlier through this handle. Because writers
    // are denied, the bytes cannot change in between.
    const std::optional<crypto::TDigest> digest = crypto::Sha256OfFile(file, proved.pin.size, TBlockPump());
    if (!digest) return false;
    proved.pin.sha256 = *digest;
    // A missing token does not fail the read. ProveForPublishing and CheckPublishedFile judge it.
    proved.token = SetupToken(file, proved.keyField);
    return true;
}

// Opens folder/name (a plain file name) once, keeping writers out, and
// reads its size, SHA-256 and product token through that handle.
bool ProveFile(const Text& folder, const Text& name, bool isUpdate, TProvedFile& proved, Text& error) {
    // The path is set before the name check, so even the "not a plain file name" error has a path
    // for the caller to quote.
    proved.path = InFolder(folder, name);
    if (!pack::IsFlatPieceName(name)) {
        error = Quoted(name) + " is not a plain file name (the agent stores it in its own folder)";
        return false;
    }
    // Denying writers for the life of this handle keeps the size, the digest and the token read
    // below consistent with one another.
    const platform::File file = platform::File::OpenReadDenyWrite(proved.path);
    // Example: an inform file of 20 MiB exceeds 16,777,216 and yields "larger than 16777216
    // bytes". The same file as an update file would pass, being under 2,147,483,647.
    const uint64_t limit = isUpdate ? kMaxPublishedFile : kMaxInformFile;
    if (!file.valid() || !file.Size(proved.pin.size) || proved.pin.size > limit) {
        error = file.valid() ? "larger than " + IntText(static_cast<int64_t>(limit)) + " bytes" : "not found";
        return false;
    }
    // The kind of file chooses the reader: streamed hashing plus a trailer token for an update
    // file, or a whole read plus SplitTokenText for an inform file.
    if (!(isUpdate ? ReadUpdateFile(file, proved) : ReadInformFile(file, proved))) {
        error = "cannot read";
        return false;
    }
    return true;
}

// --- publish --------------------------------------------------------------

// A publication's files proved for publishing: each named one found, an
// update file a setup that carries a product token, an inform file the same
// product's token.
struct TPublished {
    // Each member is nullopt when the information file names no file of that kind. PinOf then
    // passes nothing for it to WithPins.
    std::optional<TProvedFile> update;
    std::optional<TProvedFile> inform;
};

bool ProveForPublishing(const Text& info, const Text& folder, TPublished& published, Text& error) {
    // An empty name means the information file does not publish that kind of file, and its check
    // is skipped.
    const Text updateName = infofile::UpdateFile(info).name;
    const Text informName = infofile::InformFile(info).name;
    TProvedFile proved;
    if (!updateName.empty()) {
        // The error from ProveFile is prefixed with the file's role and path, for example: the
        // update file "out/setup.exe": not found.
        if (!ProveFile(folder, updateName, true, proved, error)) {
            error = "the update file " + Quoted(proved.path) + ": " + error;
            return false;
        }
        if (!proved.token) {
            error = "the update file " + Quoted(proved.path) + " is no setup of a product (no product token)";
            return false;
        }
        published.update = proved;
    }
    if (!informName.empty()) {
        // Reset so that the update file's token and keyField cannot carry over into the inform
        // file's result.
        proved = TProvedFile();
        if (!ProveFile(folder, informName, false, proved, error)) {
            error = "the inform file " + Quoted(proved.path) + ": " + error;
            return false;
        }
        // An inform file must carry a token. When an update file is also published, the two tokens
        // must be equal; without one, any product token is accepted.
        if (!proved.token || (published.update && published.update->token != proved.token)) {
            const Text why = proved.token ? " carries another product's token than the update file"
                                          : " carries no product token";
            error = "the inform file " + Quoted(proved.path) + why;
            return false;
        }
        published.inform = proved;
    }
    return true;
}

std::optional<infofile::TPin> PinOf(const std::optional<TProvedFile>& file) {
    // An unpublished file yields nullopt, so WithPins gets no pin for it.
    if (!file) return std::nullopt;
    return file->pin;
}

// Writes the information file and its signature so that no signature stands
// beside a text it does not sign: both go to temporary names first, the old
// signature is removed, then the text and the signature take their places.
bool WritePublication(const Text& path, const Text& text, const std::string& signature, Text& error) {
    // Both final names and both temporary names derive from path, so the publication and its
    // signature always sit in one folder.
    const Text signaturePath = path + publication::kSignatureSuffix;
    const Text temp = path + ".stubpack-tmp";
    const Text signatureTemp = signaturePath + ".stubpack-tmp";
    // If either temporary write fails, the text's temporary is removed and nothing at the final
    // names has been touched yet.
    if (!cli::WriteFileAtomically(temp, text, error) || !cli::WriteFileAtomically(signatureTemp, signature, error)) {
        platform::RemoveFile(temp);
        return false;
    }
    // The order matters. The old signature goes first, so no window shows an old signature beside
    // the new text. If its removal fails, nothing is renamed. The signature is renamed last, so a
    // failure in between leaves text with no signature beside it rather than a mismatched one.
    const bool placed = (!platform::FileExists(signaturePath) || platform::RemoveFile(signaturePath)) &&
                        platform::RenameFile(temp, path) && platform::RenameFile(signatureTemp, signaturePath);
    // After successful renames these names no longer exist. After a failure, this removes whatever
    // was left behind.
    platform::RemoveFile(temp);
    platform::RemoveFile(signatureTemp);
    if (!placed) error = "cannot write " + Quoted(path) + " and " + Quoted(signaturePath);
    return placed;
}

// The line of a published file in publish's report.
Text PinLine(const char* what, const std::optional<TProvedFile>& file) {
    // Example line: "  update file out/setup.exe: 1048576 bytes, SHA-256 " followed by the digest
    // in hex.
    if (!file) return Text("  ") + what + ": none\n";
    return Text("  ") + what + " " + file->path + ": " + IntText(static_cast<int64_t>(file->pin.size)) +
           " bytes, SHA-256 " + crypto::DigestHex(file->pin.sha256) + "\n";
}

// What the update file's own key means for the agents it installs.
Text UpdateKeyNote(const std::optional<TProvedFile>& update, const crypto::TPoint& signer) {
    // Returns empty when no update file is published or its key equals the signer. RunPublish
    // shows any other result as a warning only, after the publication is already written.
    if (!update) return Text();
    const publication::TKeyField field = publication::ParseKeyField(update->keyField);
    if (field.state == publication::TKeyField::State::Absent)
        return "the update file carries no publisher key: the agent it installs checks publications by token only";
    if (field.state == publication::TKeyField::State::Malformed)
        return "the update file's publisher key field is malformed: the agent it installs refuses every publication";
    // Here the field holds a well-formed key other than the one that just signed. Agents installed
    // by this update would then refuse publications signed as this one is.
    if (field.key != signer)
        return "the update file carries another publisher key (fingerprint " + signing::Fingerprint(field.key) +
               "): once it is installed, publications must be signed by that key";
    return Text();
}

// --- verify --publication -------------------------------------------------

// The faults found in a publication, each a line of its own.
using TFaults = std::vector<Text>;

// Called only for a keyed setup. Each early return leaves exactly one fault, so a missing or
// unreadable signature is not also reported as invalid.
void CheckSignature(const Text& infoPath, const Text& info, const crypto::TPoint& key, const Text& setup,
                    TFaults& faults) {
    const Text path = infoPath + publication::kSignatureSuffix;
    std::string der;
    Text error;
    if (!platform::FileExists(path)) {
        faults.push_back(path + ": missing: a keyed agent refuses an unsigned information file");
        return;
    }
    // The read is bounded by publication::kMaxSignatureFile, and ReadWholeFile's message becomes
    // the fault as it is.
    if (!cli::ReadWholeFile(path, publication::kMaxSignatureFile, der, error)) {
        faults.push_back(error);
        return;
    }
    const std::optional<crypto::TRawSignature> raw = crypto::RawSignatureFromDer(der);
    if (!raw) {
        faults.push_back(path + ": not a DER ECDSA P-256 signature");
        return;
    }
    const std::optional<crypto::TDigest> digest = crypto::Sha256(info);
    // A missing digest and a platform that cannot verify both map to Unavailable. A Valid verdict
    // adds no fault.
    const crypto::Verdict verdict = digest ? crypto::VerifyP256(key, *digest, *raw) : crypto::Verdict::Unavailable;
    if (verdict == crypto::Verdict::Unavailable) faults.push_back(path + ": the platform cannot check the signature");
    if (verdict == crypto::Verdict::Invalid)
        faults.push_back(infoPath + ": the signature is not by the publisher key of " + setup + " (fingerprint " +
                         signing::Fingerprint(key) + ")");
}

// The keys of one published file, for the messages.
struct TPinKeys {
    // The role of the file, printed at the start of each fault and report line.
    const char* what;
    // The agent key whose name the messages use for the pinned size.
    const TAgentKey& size;
    // The agent key whose name the messages use for the pinned SHA-256.
    const TAgentKey& sha256;
    // Passed to ProveFile, where it chooses the size limit and the reader.
    bool isUpdate;
};

// One published file against its pins and the product's token; the line
// of the report, or faults.
Text CheckPublishedFile(const Text& folder, const infofile::TPublishedFile& published, const TPinKeys& keys,
                        bool keyed, const Text& token, TFaults& faults) {
    // An unnamed file is simply not published: it gives no report line and no fault.
    if (published.name.empty()) return Text();
    TProvedFile proved;
    Text error;
    const Text label = Text(keys.what) + " " + InFolder(folder, published.name);
    if (!ProveFile(folder, published.name, keys.isUpdate, proved, error)) {
        faults.push_back(label + ": " + error);
        return Text();
    }
    // Only faults added after this point decide whether this file gets a report line, even though
    // earlier checks share the list.
    const size_t before = faults.size();
    const int64_t size = static_cast<int64_t>(proved.pin.size);
    if (keyed && !published.size)
        faults.push_back(label + ": " + keys.size.name + " missing: a keyed agent refuses the file");
    // An agent without a key accepts a pinned size of 0. So Size=0 against a 5000-byte file is a
    // fault only when keyed, while Size=4000 is a fault either way.
    if (published.size && *published.size != size && (keyed || *published.size != 0))
        faults.push_back(label + ": " + IntText(size) + " bytes, but " + keys.size.name + " says " +
                         IntText(*published.size));
    // An empty sha256Text means the key is missing. Text that did not parse means it is not 64 hex
    // digits.
    if (keyed && !published.sha256)
        faults.push_back(label + ": " + keys.sha256.name +
                         (published.sha256Text.empty() ? Text(" missing") : " is no SHA-256 (64 hex digits)") +
                         ": a keyed agent refuses the file");
    // Without a key the SHA-256 is not compared at all, matching the report's "checks tokens and
    // sizes".
    if (keyed && published.sha256 && *published.sha256 != proved.pin.sha256)
        faults.push_back(label + ": its SHA-256 " + crypto::DigestHex(proved.pin.sha256) + " differs from " +
                         keys.sha256.name + " " + published.sha256Text);
    // A file with no token has nullopt, which never equals the product's token, so it is a fault
    // too.
    if (proved.token != token) faults.push_back(label + ": it does not carry the product's token");
    if (faults.size() != before) return Text();
    // Example: "update file out/setup.exe: 1048576 bytes, SHA-256 as pinned, the product's token".
    return label + ": " + IntText(size) + " bytes" + (keyed ? ", SHA-256 as pinned" : "") + ", the product's token\n";
}

// The verify counterpart of the handle-based SetupToken. Both a missing pack magic and an
// undecodable token give the same refusal.
bool SetupToken(const Text& path, const TGFileInfo& setup, Text& token, Text& error) {
    const std::optional<Text> decoded = TryDecodeToken(setup.AgentToken(false));
    if (setup.trailer.PackMagic != pack::kPackMagic || !decoded) {
        error = path + ": not a setup or agent program of a product (no product token)";
        return false;
    }
    token = *decoded;
    return true;
}

}  // namespace

int RunKeygen(const cli::Args& args) {
    // Exactly one operand is required. NAME is used as given, so NAME may include a folder.
    if (args.positional.size() != 1) return cli::Fail("keygen needs NAME (writes NAME.key and NAME.pub)", cli::kUsage);
    const Text privatePath = args.positional[0] + ".key";
    const Text publicPath = args.positional[0] + ".pub";
    // Both names are checked before a key is made, so no existing key is overwritten and no half
    // pair is written next to an old one.
    for (const Text& path : {privatePath, publicPath}) {
        if (platform::FileExists(path)) return cli::Fail(path + " exists already: keygen overwrites no key");
    }
    Text error;
    const std::optional<signing::TPrivateKey> key = signing::GenerateKey(error);
    if (!key) return cli::Fail(error);
    // Only the private key is created owner-only.
    if (!WriteNewFile(privatePath, signing::PrivateKeyPem(*key), true, error)) return cli::Fail(error);
    // If the public key cannot be written, the private key just written is removed, so keygen
    // never leaves a private key without its public half.
    if (!WriteNewFile(publicPath, crypto::PublicKeyPem(key->point), false, error)) {
        platform::RemoveFile(privatePath);
        return cli::Fail(error);
    }
    // The PublisherKey hint is the public file's bare name, as a setup would name it.
    cli::Report(args, "wrote " + privatePath + " (the private key: keep it secret) and " + publicPath +
                          " (PublisherKey=" + FileNamePart(publicPath) + ")\nfingerprint " +
                          signing::Fingerprint(key->point) + "\n");
    return cli::kOk;
}

int RunPublish(const cli::Args& args) {
    if (args.positional.size() != 2 || args.Option("key").empty())
        return cli::Fail("publish needs INFO, FOLDER and --key=KEY", cli::kUsage);
    const Text& infoPath = args.positional[0];
    const Text& folder = args.positional[1];
    signing::TPrivateKey key;
    std::string info;
    Text error;
    TPublished published;
    // The steps run in order: the key, then the information file (bounded by kMaxMemoryDownload),
    // then every file it names. The first failure stops the rest.
    if (!ReadPrivateKey(args.Option("key"), key, error) ||
        !cli::ReadWholeFile(infoPath, kMaxMemoryDownload, info, error) ||
        !ProveForPublishing(info, folder, published, error))
        return cli::Fail(error);
    // The signed and written text is the input with pins filled in, not the input itself. Pins of
    // unpublished files are passed as nullopt.
    const Text signedText = infofile::WithPins(info, PinOf(published.update), PinOf(published.inform));
    // The publication goes into FOLDER under INFO's file name. When INFO already lies in FOLDER,
    // it is replaced by the pinned text.
    const Text output = InFolder(folder, FileNamePart(infoPath));
    std::string signature;
    // Nothing is written unless signing, including the self-check against the key's public half,
    // has succeeded.
    if (!SignText(signedText, key, signature, error) || !WritePublication(output, signedText, signature, error))
        return cli::Fail(error);
    const Text note = UpdateKeyNote(published.update, key.point);
    if (!note.empty()) cli::Warn(note);
    cli::Report(args, "wrote " + output + " and " + output + publication::kSignatureSuffix + "\n" +
                          PinLine("update file", published.update) + PinLine("inform file", published.inform) +
                          "  signed by the key with fingerprint " + signing::Fingerprint(key.point) + "\n");
    return cli::kOk;
}

int RunVerifyPublication(const cli::Args& args) {
    // --publication=INFO SETUP, or --publication INFO SETUP.
    std::vector<Text> operands = args.positional;
    // A non-empty option value becomes the first operand, ahead of the positionals. Either way
    // exactly two operands must remain.
    if (!args.Option("publication").empty()) operands.insert(operands.begin(), args.Option("publication"));
    if (operands.size() != 2) return cli::Fail("verify --publication needs INFO and SETUP", cli::kUsage);
    const Text& infoPath = operands[0];
    const Text& setupPath = operands[1];
    const TGFileInfo setup(setupPath);
    Text token;
    std::string info;
    Text error;
    // The token is taken from SETUP before INFO is read, so a SETUP that is not a product setup
    // fails first.
    if (!SetupToken(setupPath, setup, token, error) || !cli::ReadWholeFile(infoPath, kMaxMemoryDownload, info, error))
        return cli::Fail(error);
    const publication::TKeyField field = publication::ParseKeyField(setup.PublisherKey());
    // A malformed key field ends the check at once, since its agent refuses every publication
    // regardless of the other faults.
    if (field.state == publication::TKeyField::State::Malformed)
        return cli::Fail(setupPath + ": the publisher key field is malformed: its agent refuses every publication");
    // Only State::Key makes the check keyed. Absent gives the token-only path, with no signature
    // check and no SHA-256 comparison.
    const bool keyed = field.state == publication::TKeyField::State::Key;
    TFaults faults;
    const Text expected = setup.InfoFileName();
    // An empty expected name skips this check. Otherwise INFO's bare name must equal the name the
    // agent fetches.
    if (!expected.empty() && expected != FileNamePart(infoPath))
        faults.push_back(infoPath + ": the agent of " + setupPath + " fetches " + Quoted(expected) + " instead");
    if (keyed) CheckSignature(infoPath, info, field.key, setupPath, faults);
    // The published files are looked up beside INFO, where publish writes the publication.
    const Text folder = cli::FolderOf(infoPath);
    Text report = keyed ? "signed: " + infoPath + " by the publisher key with fingerprint " +
                              signing::Fingerprint(field.key) + "\n"
                        : "token only: " + setupPath + " carries no publisher key; its agent checks tokens and sizes\n";
    report += CheckPublishedFile(folder, infofile::UpdateFile(info),
                                 {"update file", agentkey::SizeOfUpdateFile, agentkey::SHA256OfUpdateFile, true},
                                 keyed, token, faults);
    report += CheckPublishedFile(folder, infofile::InformFile(info),
                                 {"inform file", agentkey::SizeOfInformFile, agentkey::SHA256OfInformFile, false},
                                 keyed, token, faults);
    // Every fault is printed, not only the first. The return value of Fail is ignored here, and
    // the summary below gives the exit code.
    for (const Text& fault : faults) cli::Fail(fault);
    if (!faults.empty())
        return cli::Fail("refused: " + IntText(static_cast<int64_t>(faults.size())) + " fault(s) in " + infoPath);
    cli::Report(args, report + (keyed ? "holds: a keyed agent of " + setupPath + " accepts " + infoPath + "\n"
                                      : "holds by token only: " + infoPath + "\n"));
    return cli::kOk;
}
