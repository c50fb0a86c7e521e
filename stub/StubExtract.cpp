// The stub's extraction: progress, disk prompts, traces and failure boxes
// around the portable package walk.
#include "stub/StubExtract.h"

#include <windows.h>

#include "package/UnPack.h"
#include "stub/StubGlob.h"
#include "ui/VMsgBox.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

// Adapts the package walk's callbacks to the stub: progress goes to the stub window's bars, traces
// to the context's trace, and missing disks to a prompt box. One object lives for one
// ExtractPackage call, so the CD is ejected at most once per extraction.
class StubExtractEvents : public unpack::TExtractEvents {
public:
    StubExtractEvents(StubContext& ctx, const ExtractRequest& request) : ctx_(ctx), request_(request) {}

    void SetRange(uint32_t max) override {
        // The walk's block count becomes the bar's range, with position 0 and step 1;
        // StubProgressProc keeps only the low 16 bits of max.
        StubProgressProc(ctx_, ProgressMode::Range, 0, static_cast<int>(max), 0, 1);
    }
    void Step() override { StubProgressProc(ctx_, ProgressMode::Step, 0, 0, 0, 1); }
    // Pumping keeps the window painting and answering during a long decompression.
    void Pump() override { PumpMessages(0); }

    // Lines that begin with a blank carry the process id in front.
    void Trace(const Text& line) override {
        if (!line.empty() && line[0] == ' ') {
            ctx_.PidTrace() << line << trace::endl;
        } else {
            ctx_.Trace() << line << trace::endl;
        }
    }

    // Returns true once the disk file exists and false only when the user cancels the prompt.
    // Without forcePrompt, a file that is already present needs no prompt at all.
    bool FetchDisk(const Text& path, int number) override {
        SetAutoPlayCancel(ctx_.boxStyle, true);
        if (!request_.forcePrompt && platform::FileExists(path)) return true;
        if (!ejected_) {
            ejected_ = true;
            EjectCD(ctx_.trace, path);
        }
        // A prompt such as "Insert disk <DISK_NUM>" for number 3 reads "Insert disk 3".
        const Text prompt = ReplaceAll(request_.diskPrompt, "<DISK_NUM>", IntText(number));
        bool goOn = true;
        // Asks again after each OK until the file appears, with a half-second pumping wait after
        // every answer.
        do {
            goOn = AskOkCancel(ctx_.boxStyle, BoxOwner::Titled, prompt, request_.promptTitle, request_.buttons,
                               request_.charset);
            ctx_.Wait(0, 500);
        } while (goOn && !platform::FileExists(path));
        return goOn;
    }

private:
    StubContext& ctx_;
    const ExtractRequest& request_;
    bool ejected_ = false;
};

// The write-failure message is shown once per process.
void ShowFailure(StubContext& ctx, const unpack::TExtractFailure& failure, const Text& target) {
    using unpack::TFailureKind;
    // A folder failure is shown every time. Failure kinds other than Folder and Write show nothing
    // here; the caller learns of them through the outcome.
    if (failure.kind == TFailureKind::Folder) {
        ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled,
                         target + "<P><P>Unable to create Directory!<P><P>" + failure.reason, "", "", 0);
    } else if (failure.kind == TFailureKind::Write && ++ctx.failedWrites == 1) {
        ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled,
                         failure.file + "<P><P>Unable to save Extracted File!<P><P>" +
                             SaveErrorDetails(failure.file, failure.dataSize, failure.reason),
                         "", "", 0);
    }
}

}  // namespace

// Each line pairs a label and a value with <T> box markup. The size of the file on disk is set
// beside the data size and the free bytes for that path.
Text SaveErrorDetails(const Text& path, uint64_t dataSize, const Text& reason) {
    return reason + "<P>" + "  Data Size: <T>" + IntText(static_cast<int64_t>(dataSize)) + " Bytes<P>" +
           "  File Size:  <T>" + IntText(static_cast<int64_t>(FileSizeByName(path))) + " Bytes<P>" +
           "  Bytes Free: <T>" + IntText(static_cast<int64_t>(DiskFreeBytes(path))) + " Bytes";
}

ExtractOutcome ExtractPackage(StubContext& ctx, const ExtractRequest& request) {
    const int64_t start = NowMs();
    StubExtractEvents events(ctx, request);
    unpack::TExtractResult result =
        unpack::ExtractPackage(request.source, request.target, request.agentName, events, request.opened);
    if (result.failure.failed()) {
        ctx.Trace() << "Extraction failed: " << result.failure.Describe() << trace::endl;
        ShowFailure(ctx, result.failure, request.target);
    }
    // The timing is traced for success and failure alike. The half-second wait pumps messages, so
    // the window handles the last progress messages before the caller goes on.
    ctx.Trace() << "UnCompressTime: " << (NowMs() - start) << " MS" << trace::endl << trace::endl;
    ctx.Wait(0, 500);

    ExtractOutcome outcome;
    // A damaged or missing package is reported like a bad checksum.
    const bool damaged = result.failure.kind == unpack::TFailureKind::Damaged ||
                         result.failure.kind == unpack::TFailureKind::Missing;
    outcome.checksumHeld = result.checksumHeld && !damaged;
    // Any failure, a cancelled disk prompt included, leaves the engine entry empty, so the caller
    // starts nothing.
    outcome.engineEntry = result.failure.failed() ? Text() : result.engineEntry;
    return outcome;
}
