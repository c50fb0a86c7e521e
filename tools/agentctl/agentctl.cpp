// agentctl: talks to a running auto-update agent (its transient copy) the way
// a product does, for the people who build the agent into a product and for
// the tests. Finds the copy's window, reads and sets its values through the
// agent messages, asks for checks, and follows its notifications as a
// registered client.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stub/AgentMessages.h"
#include "stub/RunMode.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"

namespace {

// Exit codes, as the last line of kUsageText lists them.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Class names of the running copies' windows begin with this. CollectAgent matches it, and
// FindAgentWindow prints what follows it as an agent's name.
constexpr char kClassPrefix[] = ".AutoUpdate.X_";
// Each message waits at most 10 s, or gives up at once when the agent's thread is hung
// (SMTO_ABORTIFHUNG). Send then reports no answer.
constexpr UINT kSendTimeoutMs = 10000;
// The message the agent posts its notifications with.
constexpr UINT kClientMessage = WM_APP + 40;
// The notification code that ends listening; the usage text describes it as the agent's window
// having gone.
constexpr WPARAM kLoopEnded = 43;

const char kUsageText[] =
    "usage: agentctl [--agent=NAME] [--wait=MS] COMMAND\n"
    "\n"
    "  query                 prints the agent's values (message types 4 to 11)\n"
    "  get NAME              prints one of them\n"
    "  set NAME VALUE        sets a value (types 12 to 30), for example\n"
    "                        set ProbeSecondsInterval 3600\n"
    "  check [--manual]      asks for a check (type 31); --manual: the user's check\n"
    "  fetch                 fetches the information file at the next tick (type 32)\n"
    "  send TYPE VALUE       sends any agent message and prints the answer\n"
    "  listen [--count=N] [--timeout=MS] [--passive]\n"
    "                        registers as the agent's client and prints each\n"
    "                        notification as \"CODE VALUE\", one a line, until the\n"
    "                        agent's window has gone (43), N have arrived, MS have\n"
    "                        passed or Ctrl+C; --passive does not register but\n"
    "                        first prints \"client WINDOW:MESSAGE\", the value for\n"
    "                        the plain agent's /WM_MSG= switch\n"
    "\n"
    "--agent names the agent program (ProductAU.exe); without it the one running\n"
    "agent is taken. --wait waits up to MS milliseconds for the agent's window.\n"
    "Exit codes: 0 done, 1 no agent runs or it did not answer, 2 wrong usage.\n";

struct TNamedType {
    const char* name;
    unsigned type;
    // True for the two "Last" queries. Their answer prints as unsigned 32 bits and the others' as
    // signed, so 0xFFFFFFFF prints as 4294967295 rather than -1.
    bool clockSeconds;  // printed as the unsigned 32 bits a query answers
};

// query prints these in this order; get and Named find them by name without regard to case.
const TNamedType kQueries[] = {
    {"VersionOriginal", 4, false},       {"VersionNew", 5, false},
    {"AgentState", 7, false},            {"ProbeSecondsInterval", 8, false},
    {"ReAskSecondsInterval", 9, false},  {"ProbeSecondsLast", 10, true},
    {"ReAskSecondsLast", 11, true},
};

// set finds the name here without regard to case and sends its type with the number as lParam.
const TNamedType kSettings[] = {
    {"ProbeSecondsInterval", 12, false},
    {"ReAskSecondsInterval", 13, false},
    {"ProbeSecondsLast", 14, false},
    {"ReAskSecondsLast", 15, false},
    {"AskBeforeCheck", 20, false},
    {"RequestConfirmationBeforeDownload", 21, false},
    {"RequestConfirmationBeforeInstall", 22, false},
    {"BackgroundUpdate", 23, false},
    {"InformFinish", 24, false},
    {"RestartProcess", 25, false},
    {"Lifetime", 30, false},
};

// words holds the non-option arguments in order: words[0] is the command, the rest its arguments.
// waitMs 0 means a single attempt; count and timeoutMs 0 mean no limit.
struct Options {
    Text agent;
    int waitMs = 0;
    int count = 0;
    int timeoutMs = 0;
    bool manual = false;
    bool passive = false;
    std::vector<Text> words;
};

bool TakeOption(const Text& arg, const char* name, Text& value) {
    const Text prefix = Text(name) + "=";
    // Only "name=" at the start matches, so a bare "--agent" is not taken here and later counts as
    // an unknown option.
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

// Returns true whenever the name matches, so the argument is used up even when its number is bad.
bool TakeNumber(const Text& arg, const char* name, int& number, bool& bad) {
    Text value;
    if (!TakeOption(arg, name, value)) return false;
    int64_t parsed = 0;
    // bad never resets once set. Accepted numbers run from 0 to 2147483647, so "--wait=-5" or
    // "--wait=x" makes the usage wrong.
    bad = bad || !TryParseInt64(value, parsed) || parsed < 0 || parsed > 0x7FFFFFFF;
    number = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const Text arg = argv[i];
        if (TakeOption(arg, "--agent", options.agent) || TakeNumber(arg, "--wait", options.waitMs, bad) ||
            TakeNumber(arg, "--count", options.count, bad) || TakeNumber(arg, "--timeout", options.timeoutMs, bad)) {
            continue;
        }
        if (arg == "--manual" || arg == "--passive") {
            (arg == "--manual" ? options.manual : options.passive) = true;
        } else if (arg.compare(0, 2, "--") == 0) {
            bad = true;
        } else {
            options.words.push_back(arg);
        }
    }
    // Wrong usage when any option was bad or no command word was given; main then prints
    // kUsageText.
    return !bad && !options.words.empty();
}

int Fail(const Text& message, int code = kFailed) {
    std::fprintf(stderr, "agentctl: %s\n", message.c_str());
    return code;
}

void PrintLine(const Text& line) {
    std::printf("%s\n", line.c_str());
    // Flushed at each line, so a program reading agentctl's output through a pipe sees each
    // notification as it arrives.
    std::fflush(stdout);
}

struct FoundWindows {
    std::vector<HWND> windows;
    std::vector<Text> classes;
};

// Called for every top-level window. It always returns TRUE, so the whole list is searched and
// several agents can be reported.
BOOL CALLBACK CollectAgent(HWND window, LPARAM found) {
    char name[256] = {};
    const int length = GetClassNameA(window, name, sizeof name);
    // GetClassNameA returns 0 on failure, which gives empty text and no match.
    const Text className(name, length > 0 ? static_cast<size_t>(length) : 0);
    if (className.compare(0, sizeof kClassPrefix - 1, kClassPrefix) == 0) {
        auto* result = reinterpret_cast<FoundWindows*>(found);
        result->windows.push_back(window);
        result->classes.push_back(className);
    }
    return TRUE;
}

// The transient copy's window: by the agent's name, or the only one running.
HWND FindAgentWindow(const Text& agent, Text& error) {
    if (!agent.empty()) {
        // Only the file name part builds the class, so a full path to ProductAU.exe works like its
        // bare name.
        HWND window = FindWindowA(TransientAgentClass(FileNamePart(agent)).c_str(), nullptr);
        if (window == nullptr) error = "no agent runs for " + agent;
        return window;
    }
    FoundWindows found;
    EnumWindows(CollectAgent, reinterpret_cast<LPARAM>(&found));
    // Only a single match is taken. None, or several, leaves an explanation in error.
    if (found.windows.size() == 1) return found.windows[0];
    if (found.windows.empty()) {
        error = "no agent runs (no window of class " + Text(kClassPrefix) + "...)";
    } else {
        error = "several agents run; name one with --agent:";
        // Lists each candidate's class after the prefix, the value --agent expects.
        for (const Text& name : found.classes) error += " " + name.substr(sizeof kClassPrefix - 1);
    }
    return nullptr;
}

HWND WaitForAgentWindow(const Options& options, Text& error) {
    // Polls every 100 ms. The unsigned subtraction stays right when the tick count wraps.
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindAgentWindow(options.agent, error);
        if (window != nullptr || GetTickCount() - start >= static_cast<DWORD>(options.waitMs)) return window;
        Sleep(100);
    }
}

const TNamedType* Named(const TNamedType* table, size_t count, const Text& name) {
    for (size_t i = 0; i < count; ++i) {
        if (SameText(table[i].name, name)) return &table[i];
    }
    return nullptr;
}

// type goes as wParam and value as lParam of wm_AgentMsg. On timeout or failure the result is
// false and result is left untouched.
bool Send(HWND window, unsigned type, int64_t value, LRESULT& result) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, wm_AgentMsg, type, static_cast<LPARAM>(value), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &answer)) {
        return false;
    }
    result = static_cast<LRESULT>(answer);
    return true;
}

Text ValueText(const TNamedType& query, LRESULT result) {
    // Only the low 32 bits of the answer are printed.
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(result));
    return query.clockSeconds ? IntText(low) : IntText(static_cast<int32_t>(low));
}

// Stops at the first query without an answer; lines printed before it stay printed.
int Query(HWND window, const TNamedType* queries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        LRESULT result = 0;
        if (!Send(window, queries[i].type, 0, result)) return Fail("the agent did not answer");
        PrintLine(Text(queries[i].name) + "=" + ValueText(queries[i], result));
    }
    return kOk;
}

int SendRaw(HWND window, const Options& options) {
    int64_t type = 0;
    int64_t value = 0;
    if (options.words.size() != 3 || !TryParseInt64(options.words[1], type) || !TryParseInt64(options.words[2], value)) {
        return Fail("send needs TYPE and VALUE, both numbers", kUsage);
    }
    LRESULT result = 0;
    if (!Send(window, static_cast<unsigned>(type), value, result)) return Fail("the agent did not answer");
    PrintLine(IntText(static_cast<int64_t>(result)));
    return kOk;
}

// The name is checked before the value, so a wrong name is reported even when the value is wrong
// too.
int Set(HWND window, const Options& options) {
    if (options.words.size() != 3) return Fail("set needs NAME and VALUE", kUsage);
    const TNamedType* setting = Named(kSettings, sizeof kSettings / sizeof kSettings[0], options.words[1]);
    int64_t value = 0;
    if (setting == nullptr) return Fail("no setting named " + options.words[1], kUsage);
    if (!TryParseInt64(options.words[2], value)) return Fail("not a number: " + options.words[2], kUsage);
    LRESULT result = 0;
    return Send(window, setting->type, value, result) ? kOk : Fail("the agent did not answer");
}

// --- listen ----------------------------------------------------------------------------

constexpr char kClientClass[] = "agentctl.client";

// The listener's count, in its window's user data.
struct ListenState {
    // Notifications printed so far; the loop quits when this reaches limit (from --count), unless
    // limit is 0.
    int count = 0;
    int limit = 0;
};

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // WM_NCCREATE brings the create parameter: the ListenState pointer is stored so that later
        // messages find it. Messages before it see null and go to DefWindowProcA.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* listen = reinterpret_cast<ListenState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // OnConsoleBreak posts WM_CLOSE. It quits the loop instead of reaching DefWindowProcA, which
    // would destroy the window.
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    if (message != kClientMessage || listen == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    PrintLine(IntText(static_cast<int64_t>(wParam)) + " " + IntText(static_cast<int64_t>(lParam)));
    ++listen->count;
    // The 43 notification is printed and counted before it ends the loop.
    if (wParam == kLoopEnded || (listen->limit > 0 && listen->count >= listen->limit)) PostQuitMessage(0);
    return 0;
}

// Runs on a thread of its own: closes this process's client windows, which
// ends the listening loop.
BOOL WINAPI OnConsoleBreak(DWORD) {
    // Message-only windows are found with HWND_MESSAGE as their parent. The process check skips
    // client windows of other agentctl processes.
    for (HWND client = FindWindowExA(HWND_MESSAGE, nullptr, kClientClass, nullptr); client != nullptr;
         client = FindWindowExA(HWND_MESSAGE, client, kClientClass, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(client, &process);
        if (process == GetCurrentProcessId()) PostMessageA(client, WM_CLOSE, 0, 0);
    }
    // TRUE marks Ctrl+C as handled, so the process is not ended; Listen returns kOk once its loop
    // sees the quit.
    return TRUE;
}

// Listens with a window of its own; agent is null for a passive listener,
// which prints where the plain agent's "/WM_MSG=" is to point instead.
int Listen(HWND agent, const Options& options) {
    ListenState listen;
    listen.limit = options.count;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ClientProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClientClass;
    // Declared before the window, so the window's wrapper is destroyed first.
    const win::WindowClass registered(windowClass.hInstance, RegisterClassA(&windowClass));
    if (!registered.valid()) return Fail("cannot register the client window class");
    // A message-only window. &listen becomes lpCreateParams for ClientProc, and listen lives on
    // this frame for the whole loop.
    const win::Window client(CreateWindowExA(0, kClientClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             windowClass.hInstance, &listen));
    if (!client.valid()) return Fail("cannot make the client window");
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
    if (agent == nullptr) {
        // Handle and message print as decimal numbers, for example "client 1234:32808", WM_APP +
        // 40 being 32808.
        PrintLine("client " + IntText(static_cast<int64_t>(reinterpret_cast<UINT_PTR>(client.get()))) + ":" +
                  IntText(kClientMessage));
    } else if (!PostMessageA(agent, wm_LocalMsg, reinterpret_cast<WPARAM>(client.get()), kClientMessage)) {
        return Fail("the agent's window took no message");
    }
    // A thread timer with no window; its first WM_TIMER ends the loop below.
    if (options.timeoutMs > 0) SetTimer(nullptr, 0, static_cast<UINT>(options.timeoutMs), nullptr);
    MSG message;
    // GetMessageA returns 0 on the quit message and -1 on error; both end listening.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // The thread timer has no window: it is the timeout.
        if (message.message == WM_TIMER && message.hwnd == nullptr) break;
        DispatchMessageA(&message);
    }
    return kOk;
}

int Run(const Options& options) {
    const Text& command = options.words[0];
    // The command is checked before the agent is looked for, so an unknown command exits with 2
    // even when no agent runs.
    const bool known = command == "query" || command == "get" || command == "set" || command == "check" ||
                       command == "fetch" || command == "send" || command == "listen";
    if (!known) return Fail("unknown command \"" + command + "\"", kUsage);
    // Passive listening needs no agent window and does not wait for one.
    if (command == "listen" && options.passive) return Listen(nullptr, options);
    Text error;
    HWND window = WaitForAgentWindow(options, error);
    if (window == nullptr) return Fail(error);
    LRESULT result = 0;
    if (command == "query") return Query(window, kQueries, sizeof kQueries / sizeof kQueries[0]);
    if (command == "get") {
        const TNamedType* query =
            options.words.size() == 2 ? Named(kQueries, sizeof kQueries / sizeof kQueries[0], options.words[1]) : nullptr;
        return query == nullptr ? Fail("get needs one of the names that query prints", kUsage) : Query(window, query, 1);
    }
    if (command == "set") return Set(window, options);
    // check sends 2 for --manual and 1 otherwise.
    if (command == "check") return Send(window, 31, options.manual ? 2 : 1, result) ? kOk : Fail("no answer");
    if (command == "fetch") return Send(window, 32, 0, result) ? kOk : Fail("no answer");
    if (command == "send") return SendRaw(window, options);
    // Only listen is left at this point.
    return Listen(window, options);
}

}  // namespace

int main(int argc, char** argv) {
    platform::RestrictLibrarySearch();
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    return Run(options);
}
