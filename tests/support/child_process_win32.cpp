/*
 * Runs child processes for tests through CreateProcessW, with output captured in files or
 * exchanged over live pipes. For files, startChild launches the program and waitChild later turns
 * the stored process handle into an exit code and text. That wait also closes the handle, so a
 * started child is waited for once. PipedChild instead keeps the parent's ends of two pipes and
 * its process handle until it is destroyed. A searchPath run goes through hostRun and has finished
 * when startChild returns, so its exit code travels in ended.
 */
#include <windows.h>

#include <algorithm>
#include <fstream>

#include "support/child_process.h"
#include "support/host_bridge.h"
#include "support/platform.h"
#include "zef_common/env.h"
#include "zef_common/path_text.h"
#include "zef_common/wide_text.h"

namespace testsupport {

namespace {

// Entries in env win over inherited ones of the same name, and names in unset are dropped from the
// inherited ones only. With env {"A=1"}, unset {"B"} and inherited A=0, B=2, C=3, the block is
// A=1, C=3, each ended by a null, then one more null that ends the block.
std::wstring environmentBlock(const std::vector<std::string>& env,
                              const std::vector<std::string>& unset) {
  std::vector<std::string> entries = env;
  for (const std::string& entry : ZEF_Env_all()) {
    const std::string name = entry.substr(0, entry.find('='));
    bool left = false;
    for (const std::string& other : env) {
      left = left || ZEF_Env_sameName(name, other.substr(0, other.find('=')));
    }
    for (const std::string& u : unset) left = left || ZEF_Env_sameName(name, u);
    if (!left) entries.push_back(entry);
  }
  std::wstring block;
  for (const std::string& entry : entries) {
    block += ZEF_Wide_fromUtf8(entry);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE inheritable(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 1);
  return handle;
}

// The handle is created inheritable, and the wide sharing flags let the test open or delete the
// file while the child still holds it. Writing empties an earlier file; reading needs an existing
// one.
HANDLE openForChild(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts args with the given standard handles; the process handle, or null.
HANDLE start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::vector<std::string>& unset, bool searchPath, HANDLE in, HANDLE out,
             HANDLE err, long* pid) {
  if (args.empty()) return nullptr;
  std::wstring commandLine = ZEF_Wide_commandLine(args);
  std::wstring block = environmentBlock(env, unset);
  const std::wstring program = ZEF_Path_fromUtf8(args[0]).native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets a mutable buffer. TRUE for
  // inheritance is what makes the three standard handles usable in the child, and the Unicode flag
  // must match the wide environment block.
  if (!CreateProcessW(searchPath ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr,
                      TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr,
                      &startup, &started)) {
    return nullptr;
  }
  // Only the process handle is passed on; the caller has to close it.
  CloseHandle(started.hThread);
  *pid = static_cast<long>(started.dwProcessId);
  return started.hProcess;
}

int exitCodeOf(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

}  // namespace

StartedChild startChild(const std::filesystem::path& folder, std::vector<std::string> args,
                        const ChildOptions& options, const std::string& tag) {
  StartedChild child;
  child.outPath = folder / ("stdout" + tag + ".txt");
  child.errPath = folder / ("stderr" + tag + ".txt");
  if (options.searchPath) {
    const std::optional<ChildRun> run = hostRun(args, folder);
    // Without a result, ended is left unset and no output files are written.
    if (!run) return child;
    std::ofstream(child.outPath, std::ios::binary) << run->out;
    std::ofstream(child.errPath, std::ios::binary) << run->err;
    child.pid = 0;
    child.ended = run->exitCode;
    return child;
  }
  const HANDLE out = openForChild(child.outPath, true);
  const HANDLE err = openForChild(child.errPath, true);
  const HANDLE in = options.input.empty() ? inheritable(GetStdHandle(STD_INPUT_HANDLE))
                                          : openForChild(ZEF_Path_fromUtf8(options.input), false);
  long pid = -1;
  const HANDLE process =
      start(args, options.env, options.unset, options.searchPath, in, out, err, &pid);
  // The child has its own inherited copies by now, so closing these does not cut off its output.
  CloseHandle(out);
  CloseHandle(err);
  // With no input file, in is this process's own standard input, which must stay open.
  if (!options.input.empty() && in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (process != nullptr) {
    child.pid = pid;
    child.process = reinterpret_cast<std::intptr_t>(process);
  }
  return child;
}

ChildRun waitChild(const StartedChild& child) {
  ChildRun run;
  if (child.ended) {
    run.exitCode = *child.ended;
  } else if (child.pid > 0) {
    const HANDLE process = reinterpret_cast<HANDLE>(child.process);
    run.exitCode = exitCodeOf(process);
    CloseHandle(process);
  } else {
    return run;
  }
  // Read only after the process has ended, so the files hold all that it wrote.
  run.out = unixLineEnds(slurp(child.outPath));
  run.err = unixLineEnds(slurp(child.errPath));
  return run;
}

// Ends the process with exit code 1 but leaves its handle open: waitChild still has to follow, and
// must not come first.
void killChild(const StartedChild& child) {
  if (child.pid > 0 && !child.ended) {
    TerminateProcess(reinterpret_cast<HANDLE>(child.process), 1);
  }
}

struct PipedChild::System {
  HANDLE process = nullptr;
  long pid = -1;
  bool waited = false;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
};

PipedChild::PipedChild(std::vector<std::string> args, const std::vector<std::string>& env)
    : system_(std::make_unique<System>()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return;
  }
  // The child must not inherit the parent's ends. If it held a copy of inWrite, its standard input
  // would never reach an end after closeInput.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  const HANDLE err = inheritable(GetStdHandle(STD_ERROR_HANDLE));
  system_->process = start(args, env, {}, false, inRead, outWrite, err, &system_->pid);
  // Once the parent's copy of outWrite is gone, the child's exit can break the pipe and end the
  // reads in readSome.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (system_->process == nullptr) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return;
  }
  system_->input = inWrite;
  system_->output = outRead;
}

// Blocks until the child exits, unless wait has already run.
PipedChild::~PipedChild() {
  wait();
  if (system_->output != nullptr) CloseHandle(system_->output);
  if (system_->process != nullptr) CloseHandle(system_->process);
}

bool PipedChild::started() const { return system_->process != nullptr; }
long PipedChild::pid() const { return system_->pid; }

// Returns 0 both at the end of the output and when nothing was started.
std::size_t PipedChild::readSome(char* buffer, std::size_t size) {
  DWORD n = 0;
  if (system_->output == nullptr ||
      !ReadFile(system_->output, buffer, static_cast<DWORD>(size), &n, nullptr)) {
    return 0;
  }
  return n;
}

void PipedChild::closeInput() {
  if (system_->input != nullptr) CloseHandle(system_->input);
  system_->input = nullptr;
}

// Closing the input first lets a child that reads to the end of it finish. Output larger than the
// pipe's buffer has to be read before this call, since a child stuck writing does not exit. A
// second call gives -1, not the exit code again.
int PipedChild::wait() {
  closeInput();
  if (system_->process == nullptr || system_->waited) return -1;
  system_->waited = true;
  return exitCodeOf(system_->process);
}

}  // namespace testsupport
