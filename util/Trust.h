// Authenticode signatures: who signed a program file, and whether a
// downloaded update was signed by the same signer as the running agent.
// The product token that every setup carries is public, so it proves little
// against someone who can alter a download; a signature by the agent's own
// certificate does.
#pragma once

#include <string>

#include "util/Platform.h"
#include "util/Text.h"

enum class TSignerCheck {
    kAgentUnsigned,  // the agent carries no signature: the token alone decides
    kSameSigner,     // the update's signature is valid and by the agent's certificate
    kRefused,        // unsigned, invalid (a changed file) or another signer
};

// Every check reads through a handle the caller holds open (with writers
// denied, for a file it goes on to use), never by the file's name: what was
// checked is what is used.

// The DER bytes of the certificate that signed the file, whether or not the
// signature is valid; empty when the file carries no embedded signature (or
// the system's signature functions are missing).
std::string SignerCertificate(const platform::File& file);
// The system accepts the file's embedded signature: the file is unchanged
// since it was signed and the signer is trusted (revocation is not checked:
// an agent may run offline). The path only names the file to the system.
bool SignatureValid(const platform::File& file, const Text& path);
// How an update downloaded by the agent at agentPath stands. An agent whose
// file has a certificate table counts as signed, even where its certificate
// cannot be read: then nothing can prove an update, and it is refused. (A
// package outside the bytes the signature covers is no package to the
// reader, so the signature proves only what the reader takes.)
TSignerCheck CheckUpdateSigner(const Text& agentPath, const platform::File& update, const Text& updatePath);
