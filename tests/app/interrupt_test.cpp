// An interrupted quenor-cli leaves no temporary file: a real signal reaches a child process
// while it writes a large result.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

struct Toutcome {
  int status = -1;  // exit status, -1 when killed
  std::string err;
  bool hit_the_write = false;
};

// Starts quenor-cli with `args` in `work` (writing into out/), sends `signal_number` as soon
// as the hidden temporary result file appears, and waits for the child.
Toutcome interrupt_command(const std::string& work, int signal_number,
                           const std::vector<std::string>& args) {
  fs::remove_all(work + "/out");
  fs::create_directories(work + "/out");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  ::inotify_add_watch(watch, (work + "/out").c_str(), IN_CREATE);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string err = work + "/stderr";
    if (std::freopen(err.c_str(), "w", stderr) == nullptr || ::chdir(work.c_str()) != 0)
      ::_exit(99);
    std::vector<char*> argv{const_cast<char*>(QUENOR_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QUENOR_CLI, argv.data());
    ::_exit(98);
  }
  Toutcome outcome;
  alignas(inotify_event) std::array<char, 4096> events{};
  // Waits for the first file in out/, or for the child to end without creating one.
  int raw = 0;
  bool ended = false;
  pollfd ready{watch, POLLIN, 0};
  while (!ended && ::poll(&ready, 1, 100) == 0) ended = ::waitpid(child, &raw, WNOHANG) == child;
  if (!ended && ::read(watch, events.data(), events.size()) > 0) {
    const auto* event = reinterpret_cast<const inotify_event*>(events.data());
    outcome.hit_the_write = event->len > 0 && event->name[0] == '.';
    ::kill(child, signal_number);
  }
  ::close(watch);
  if (!ended) ::waitpid(child, &raw, 0);
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(work + "/stderr", std::ios::binary);
  outcome.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return outcome;
}

// Each command is interrupted by each signal while it writes: a converted file, and a picture
// of `plot` (large enough that its PNG takes a while to write).
TEST(Interrupt, TemporaryFilesAreRemovedAndTheStatusTellsTheSignal) {
  std::string pattern = (fs::temp_directory_path() / "quenor-interrupt-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string work = pattern;
  Tsynthparams params;
  params.minutes = 4;  // an ASCII result of about 60 MB
  std::string msg;
  write_synthetic_cast(params, work + "/cast.mrd", msg);
  ASSERT_EQ(msg, "");
  std::ofstream(work + "/user.reg", std::ios::binary) << "REGEDIT4\r\n";

  struct Tcase {
    std::vector<std::string> args;
    std::string written, processed;
  };
  const std::vector<Tcase> commands = {
      {{"convert", "--to", "dat", "-o", "out", "cast.mrd"}, "out/cast.dat", "cast.mrd"},
      {{"plot", "--store", "user.reg", "--size", "5000x5000", "-o", "out", "cast.mrd"},
       "out/cast_profile.png",
       "cast.mrd"},
  };
  for (const Tcase& command : commands) {
    for (const auto& [signal_number, status] :
         {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
      SCOPED_TRACE(command.args[0] + " " + std::to_string(signal_number));
      // The signal may come after the rename on a busy machine: the run then ends normally
      // and is tried again.
      Toutcome outcome;
      for (int attempt = 0; attempt < 5 && outcome.status != status; ++attempt) {
        outcome = interrupt_command(work, signal_number, command.args);
        ASSERT_TRUE(outcome.hit_the_write) << outcome.err;
        ASSERT_TRUE(outcome.status == 0 || outcome.status == status)
            << outcome.status << " " << outcome.err;
      }
      EXPECT_EQ(outcome.status, status);
      EXPECT_EQ(outcome.err, "quenor-cli: interrupted while writing " + command.written +
                                 "\nquenor-cli: interrupted while processing " +
                                 command.processed + "\n");
      EXPECT_TRUE(fs::is_empty(work + "/out"))
          << "neither the temporary file nor a result is left";
    }
  }
  fs::remove_all(work);
}

}  // namespace
