// The HTTP client: one file downloaded over WinINet block by block on the
// user-interface thread, with progress through the progress object, the
// window served between blocks, an abort flag, and a partial file that
// becomes the target only when its size is the size the server announced.
// WinINet is bound by name on first use and kept until ReleaseWinINet.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/VProgBar.h"
#include "util/Text.h"

struct TDownloadResult {
    Text error;  // empty on success; the target file may still be missing (size mismatch)
    Text data;   // the downloaded bytes when no target path was given
    // The server answered with a status other than 2xx: no target; in
    // memory, only an HTML error page's first bytes. The error is the 404
    // text for such a page, else the status.
    bool serverRefused = false;
};

// Downloads the URL into the target (empty: into the result's data). A
// window handle above 10 is shown first; the progress object may be null.
// Only http and https are spoken, also when redirected (never from https
// to http). A download into memory holds at most kMaxMemoryDownload bytes
// and must bring the whole announced length.
TDownloadResult HTTP_DownloadFile_Incremental(HWND window, const Text& url, const Text& target, TProgBar* progress);
// The Content-Length the server announces for the URL (used unchanged);
// -1 when it announces none or the URL cannot be opened.
int32_t HTTP_GetFileSize(const Text& url);
// Whether the system reports an Internet connection; the reason when not.
bool IsInternetConnected(Text* reason = nullptr);
// The server's last response text (at most 1023 characters); empty when
// there is none.
Text InternetLastResponseText();

// The abort flag: a running download stops after its current block when set.
// The stub window sets it; whoever starts a download clears it.
void SetDownloadAbort(bool aborted);
bool DownloadAborted();

// Frees WinINet; called once when the program ends.
void ReleaseWinINet();
