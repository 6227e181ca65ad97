// What a run leaves on disk, through the real program: a run that fails or is interrupted
// keeps the file that was there before (and leaves no temporary), a complete run replaces
// it, and the names that are written in place still are. Faults are made real: a file-size
// limit, a full tmpfs, a reader that quits, signals, an address-space limit, /dev/full.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

const std::string OldText = "an older landscape\r\n";

const std::string MeshBox =
    "[ Initializing Mesh File:    WAIT.        ]\r[ Initializing Mesh File:    ERROR!!      ]\n";
const std::string VertexError =
    "[ Writing Vertices      :    WAIT.        ]\r[ Writing Vertices      :    ERROR!       ]\n";

// The last box of the console text: from the last "[" that begins a line (or follows the
// previous box) to the end.
std::string LastStep(const std::string& out) {
  const std::size_t at = out.rfind("\n[");
  return at == std::string::npos ? out : out.substr(at + 1);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder holding F.ASC from an earlier run, mode 0640.
struct FolderWithOldFile {
  TempFolder folder;
  std::string old = folder.File("F.ASC");
  FolderWithOldFile() {
    WriteWholeFile(old, OldText);
    chmod(old.c_str(), 0640);
  }
  // The old file is as it was, and nothing else was left beside it.
  void ExpectUntouched(const std::string& what, const std::set<std::string>& others = {}) const {
    EXPECT_EQ(ReadWholeFile(old), OldText) << what;
    EXPECT_EQ(ModeOf(old), 0640u) << what;
    std::set<std::string> expected = others;
    expected.insert("F.ASC");
    EXPECT_EQ(FilesIn(folder.path), expected) << what;
  }
};

// Runs a shell script in the folder; "$L" is landgen, and `run ARGS` runs it with its
// standard output, standard error and exit status kept in the files out, err and status
// of the folder aux.
struct ScriptResult {
  int status = -1;
  std::string out, err;
};

ScriptResult RunScript(const std::string& folder, const std::string& script,
                       std::vector<std::string> env = {}) {
  TempFolder aux;
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {"-c",
              "L=\"$0\"; AUX=\"$1\"; run() { \"$L\" \"$@\" >\"$AUX/out\" 2>\"$AUX/err\"; "
              "echo $? >\"$AUX/status\"; }; " + script,
              LANDGEN_BIN, aux.path};
  run.env = std::move(env);
  run.env.push_back("LANDGEN_SEED=1");
  run.cwd = folder;
  const ProgramResult shell = RunProgram(run);
  EXPECT_EQ(shell.err, "") << script;
  ScriptResult r;
  r.out = ReadWholeFile(aux.File("out"));
  r.err = ReadWholeFile(aux.File("err"));
  const std::string status = ReadWholeFile(aux.File("status"));
  r.status = status.empty() ? -1 : std::stoi(status);
  return r;
}

TEST(OutputFile, FailedRunsKeepTheOldFile) {
  struct Case {
    const char* what;
    std::string script;
    std::string last_step;
    std::string err;
  };
  const Case cases[] = {
      {"file-size limit (ulimit -f), SIGXFSZ not caught by the shell", "ulimit -f 400; run -i8 -nF.ASC",
       VertexError, "landgen: F.ASC: File too large\n"},
      {"file-size limit on the include file", "ulimit -f 100; run -t1 -nF.ASC", VertexError,
       "landgen: F.ASC: File too large\n"},
      {"a reader that quits: landgen -n/dev/fd/3 3>&1 | head -c 10",
       "{ run -i8 -n/dev/fd/3 3>&1; } | head -c 10 >/dev/null", VertexError,
       "landgen: /dev/fd/3: Broken pipe\n"},
      {"/dev/stdout into a pipe that closes", "{ \"$L\" -i8 -n/dev/stdout 2>\"$AUX/err\"; "
       "echo $? >\"$AUX/status\"; } | head -c 10 >/dev/null",
       "", "landgen: /dev/stdout: Broken pipe\n"},
      {"/dev/full is written in place and refused", "run -i6 -n/dev/full", VertexError,
       "landgen: /dev/full: No space left on device\n"},
      {"a folder that does not exist", "run -nmissing/F.ASC", MeshBox,
       "landgen: missing/F.ASC: No such file or directory\n"},
      {"a name that is a folder", "mkdir sub; run -nsub", MeshBox,
       "landgen: sub: Is a directory\n"},
  };
  for (const Case& c : cases) {
    FolderWithOldFile f;
    const ScriptResult r = RunScript(f.folder.path, c.script);
    EXPECT_EQ(r.status, 255) << c.what;
    if (!c.last_step.empty()) {
      EXPECT_EQ(LastStep(r.out), c.last_step) << c.what;
    }
    EXPECT_EQ(r.err, c.err) << c.what;
    std::set<std::string> others;
    if (c.script.find("mkdir sub") != std::string::npos) others.insert("sub");
    f.ExpectUntouched(c.what, others);
  }
}

TEST(OutputFile, FullDiskPartWayKeepsTheOldFile) {
  // A tmpfs of 1 MiB in a mount namespace of its own, holding the older file.
  FolderWithOldFile f;
  const std::string script =
      "mkdir disk && unshare -m sh -c '"
      "mount -t tmpfs -o size=1m tmpfs disk 2>/dev/null || exit 3; "
      "cp -p F.ASC disk/ && cd disk && \"$0\" -i8 -nF.ASC >../out 2>../err; echo $? >../status; "
      "ls -A >../listing; cat F.ASC >../kept' \"$L\" 2>/dev/null || echo unavailable >no-tmpfs";
  RunScript(f.folder.path, script);
  if (FileExists(f.folder.File("no-tmpfs"))) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs a mount namespace and CAP_SYS_ADMIN)";
  }
  EXPECT_EQ(ReadWholeFile(f.folder.File("status")), "255\n");
  EXPECT_EQ(LastStep(ReadWholeFile(f.folder.File("out"))), VertexError);
  EXPECT_EQ(ReadWholeFile(f.folder.File("err")), "landgen: F.ASC: No space left on device\n");
  EXPECT_EQ(ReadWholeFile(f.folder.File("listing")), "F.ASC\n");
  EXPECT_EQ(ReadWholeFile(f.folder.File("kept")), OldText);
}

// Starts landgen in folder with its standard output on the terminal `terminal` (so each
// box shows at once) and its standard error into the file err of aux, with the terminating
// signals at their defaults; gives its process id.
pid_t StartLandgen(const std::string& folder, const std::string& aux, const std::string& terminal,
                   std::vector<std::string> args) {
  args.insert(args.begin(), LANDGEN_BIN);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open(terminal.c_str(), O_WRONLY | O_NOCTTY);
    const int err = open((aux + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(125);
    dup2(out, 1);
    dup2(err, 2);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
    const struct rlimit no_core = {0, 0};  // SIGQUIT would dump one
    setrlimit(RLIMIT_CORE, &no_core);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("LANDGEN_SEED", "1", 1);
    execv(LANDGEN_BIN, argv.data());
    _exit(127);
  }
  return pid;
}

// Whether the folder holds a temporary of F.ASC with something in it.
bool TemporaryHasBytes(const std::string& folder) {
  for (const std::string& name : FilesIn(folder)) {
    struct stat st;
    if (name.rfind(".F.ASC.", 0) == 0 && stat((folder + "/" + name).c_str(), &st) == 0 &&
        st.st_size > 0)
      return true;
  }
  return false;
}

TEST(OutputFile, SignalMidWriteRemovesTheTemporary) {
  // The signal comes once the temporary holds part of the vertex list (a 2048 × 2048 grid
  // takes far longer to write than the wait for its first bytes).
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    FolderWithOldFile f;
    TempFolder aux;
    const PseudoTerminal terminal = OpenPseudoTerminal();
    ASSERT_GE(terminal.master, 0);
    const int master = terminal.master;
    const pid_t pid = StartLandgen(f.folder.path, aux.path, terminal.slave_name, {"-i11", "-nF.ASC"});
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    bool ended = false;
    while (!TemporaryHasBytes(f.folder.path)) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        ended = true;
        break;
      }
      usleep(1000);
    }
    ASSERT_FALSE(ended) << "landgen ended before the signal";
    kill(pid, sig);
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(wstatus), sig);
    // What the terminal was shown: the boxes up to the WAIT box of the interrupted step.
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    close(master);
    EXPECT_EQ(LastStep(shown), "[ Writing Vertices      :    WAIT.        ]") << strsignal(sig);
    EXPECT_EQ(ReadWholeFile(aux.File("err")), "") << strsignal(sig);
    f.ExpectUntouched(strsignal(sig));
  }
}

TEST(OutputFile, OutOfMemoryWhileWritingIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be used with AddressSanitizer's shadow memory";
#else
  // The smallest address space in which the 1024 × 1024 matrix can be had (to 64 KiB): the
  // text buffers of the writers then find no room, on one thread as on many.
  auto run = [](const std::string& folder, const std::string& name, long limit,
                const std::string& threads) {
    ProgramRun p;
    p.path = LANDGEN_BIN;
    p.args = {"-i10", "-n" + name};
    p.env = {"LANDGEN_SEED=1", "LANDGEN_THREADS=" + threads};
    p.cwd = folder;
    p.address_space_limit = limit;
    return RunProgram(p);
  };
  TempFolder probe;
  long low = 4L << 20, high = 512L << 20;  // refused at low, the matrix made at high
  while (high - low > (64L << 10)) {
    const long mid = (low + high) / 2;
    if (run(probe.path, "/dev/null", mid, "1").out.find("Insufficient Memory") != std::string::npos)
      low = mid;
    else
      high = mid;
  }
  for (const char* threads : {"1", "8"}) {
    FolderWithOldFile f;
    const ProgramResult r = run(f.folder.path, "F.ASC", high, threads);
    EXPECT_EQ(r.status, 255) << threads;
    EXPECT_NE(r.out.find("[ Initializing Matrix   :     OK.         ]"), std::string::npos)
        << threads;
    const std::string last = LastStep(r.out);
    EXPECT_TRUE(last == VertexError || last == MeshBox) << threads << ": " << last;
    EXPECT_EQ(r.err, "landgen: out of memory while writing F.ASC\n") << threads;
    f.ExpectUntouched(threads);
  }
#endif
}

// The 512-byte blocks a file holds.
long long BlocksOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) : -1;
}

// The scene of LANDGEN_SEED=1 -i8 (about 15 MB) as written into a pipe, where nothing is
// ever reserved.
std::string PipedScene() {
  TempFolder folder;
  RunScript(folder.path, "\"$L\" -i8 -n/dev/fd/3 3>&1 >/dev/null | cat >REF.ASC");
  return ReadWholeFile(folder.File("REF.ASC"));
}

// What a run leaves holds the bytes written and no more blocks than the same bytes written
// plainly (a file system may round, but a reserved tail would be megabytes).
void ExpectNoReservedTail(const std::string& file, const std::string& what) {
  const std::string plain = file + ".plain";
  WriteWholeFile(plain, ReadWholeFile(file));
  const long long blocks = BlocksOf(file);
  const long long plain_blocks = BlocksOf(plain);
  ASSERT_GE(plain_blocks, 0) << what;
  EXPECT_LE(blocks, plain_blocks + 512) << what << ": " << blocks << " blocks against "
                                        << plain_blocks << " written plainly";
  unlink(plain.c_str());
}

TEST(OutputFile, ReservedBlocksEndWithTheFile) {
  // The blocks of a big file are reserved ahead of the writes; whichever way the run ends,
  // the file holds exactly what was written and nothing is left reserved past its end.
  const std::string scene = PipedScene();
  ASSERT_GT(scene.size(), 10u << 20);
  struct Case {
    const char* what;
    std::string script;  // leaves F.ASC
    int status;
    std::size_t size;    // of F.ASC; 0: the whole scene
  };
  const Case cases[] = {
      {"through the temporary, complete", "run -i8 -nF.ASC", 0, 0},
      {"in place (a second name), complete", "printf old >F.ASC; ln F.ASC G.ASC; run -i8 -nF.ASC",
       0, 0},
      {"in place on the caller's descriptor, complete", "run -i8 -n/dev/fd/3 3>F.ASC", 0, 0},
      {"in place, stopped part-way by a file-size limit",
       "printf old >F.ASC; ln F.ASC G.ASC; ulimit -f 16000; run -i8 -nF.ASC", 255, 16000 * 512},
      {"in place on the caller's descriptor, file-size limit",
       "ulimit -f 20000; run -i8 -n/dev/fd/3 3>F.ASC", 255, 20000 * 512},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const ScriptResult r = RunScript(folder.path, c.script);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    const std::string got = ReadWholeFile(folder.File("F.ASC"));
    const std::size_t size = c.size == 0 ? scene.size() : c.size;
    ASSERT_EQ(got.size(), size) << c.what;
    EXPECT_TRUE(got == scene.substr(0, size)) << c.what << ": the bytes differ";
    ExpectNoReservedTail(folder.File("F.ASC"), c.what);
  }
}

TEST(OutputFile, SignalMidWriteInPlaceLeavesNoReservedTail) {
  // A file with a second name is written in place and left as far as it got; the signal
  // comes once it holds several megabytes (the one-thread write of a 1024 × 1024 scene
  // takes far longer than that). A job started with & ignores SIGINT unless told otherwise.
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    TempFolder folder;
    const ScriptResult r = RunScript(
        folder.path,
        "printf old >F.ASC; ln F.ASC G.ASC; "
        "LANDGEN_THREADS=1 env --default-signal=INT \"$L\" -i10 -nF.ASC >/dev/null "
        "2>\"$AUX/err\" & pid=$!; "
        "while [ \"$(stat -c %s F.ASC)\" -lt 8000000 ]; do sleep 0.01; done; "
        "exec 2>/dev/null; kill -" + std::string(sig) + " $pid; wait $pid; echo $? >\"$AUX/status\"");
    EXPECT_GT(r.status, 128) << sig << ": ended by the signal";
    EXPECT_EQ(r.err, "") << sig;
    EXPECT_EQ(ReadWholeFile(folder.File("F.ASC")).substr(0, 20), "Ambient light color:") << sig;
    ExpectNoReservedTail(folder.File("F.ASC"), sig);
  }
}

TEST(OutputFile, ReservationThatDoesNotFitIsSkipped) {
  // A tmpfs with room for the file but not for the blocks reserved ahead of it: the write
  // goes on without them and the file is complete.
  const std::string scene = PipedScene();
  TempFolder folder;
  const std::string script =
      "mkdir disk && unshare -m sh -c '"
      "mount -t tmpfs -o size=18m tmpfs disk 2>/dev/null || exit 3; "
      "cd disk && \"$0\" -i8 -nF.ASC >/dev/null 2>../err; echo $? >../status; "
      "cp F.ASC ../F.ASC; stat -c %b F.ASC >../blocks' "
      "\"$L\" 2>/dev/null || echo unavailable >no-tmpfs";
  RunScript(folder.path, script);
  if (FileExists(folder.File("no-tmpfs"))) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs a mount namespace and CAP_SYS_ADMIN)";
  }
  EXPECT_EQ(ReadWholeFile(folder.File("status")), "0\n");
  EXPECT_EQ(ReadWholeFile(folder.File("err")), "");
  EXPECT_TRUE(ReadWholeFile(folder.File("F.ASC")) == scene) << "the bytes differ";
  // A tmpfs holds whole pages, and no more once nothing is reserved.
  const std::size_t pages = (scene.size() + 4095) / 4096;
  EXPECT_EQ(ReadWholeFile(folder.File("blocks")), std::to_string(pages * 8) + "\n");
}

TEST(OutputFile, CompleteRunsReplaceTheFileByTheRules) {
  // Each case prepares the folder, runs landgen -i2 on NAME and checks what the names hold.
  struct Case {
    const char* what;
    std::string prepare;   // shell commands run before landgen
    std::string name;      // the -n name
    std::string check;     // shell test that must succeed afterwards
  };
  const Case cases[] = {
      {"a new file gets 0666 less the umask", "umask 027", "NEW.ASC",
       "[ \"$(stat -c %a NEW.ASC)\" = 640 ]"},
      {"an old file keeps its mode", "printf old >F.ASC; chmod 604 F.ASC", "F.ASC",
       "[ \"$(stat -c %a F.ASC)\" = 604 ] && grep -q Vertex F.ASC"},
      {"a link is followed: the file it leads to is replaced, the link stays",
       "mkdir real; printf old >real/F.ASC; chmod 600 real/F.ASC; ln -s real/F.ASC LINK",
       "LINK",
       "[ -L LINK ] && grep -q Vertex real/F.ASC && [ \"$(stat -c %a real/F.ASC)\" = 600 ] && "
       "[ -z \"$(ls -A real | grep -v '^F.ASC$')\" ]"},
      {"a chain of relative links", "mkdir a b; printf old >b/F.ASC; ln -s ../b/F.ASC a/L1; "
       "ln -s a/L1 L2", "L2", "[ -L L2 ] && [ -L a/L1 ] && grep -q Vertex b/F.ASC"},
      {"a dangling link makes the file it names", "ln -s MADE.ASC LINK", "LINK",
       "[ -L LINK ] && grep -q Vertex MADE.ASC"},
      {"a file with two names is written in place, both see it",
       "printf old >F.ASC; ln F.ASC OTHER.ASC", "F.ASC",
       "grep -q Vertex OTHER.ASC && [ \"$(stat -c %h F.ASC)\" = 2 ]"},
      {"a FIFO is written in place", "mkfifo PIPE; cat PIPE >GOT &", "PIPE",
       "wait; [ -p PIPE ] && grep -q Vertex GOT"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string script = c.prepare + "\nrun -i2 -n" + c.name + "; " + c.check +
                               " || echo failed >\"$AUX/err\"; ls -A | grep '^\\.' >&2";
    ProgramRun run;
    run.path = "/bin/sh";
    run.args = {"-c", "L=\"$0\"; AUX=\"$1\"; run() { \"$L\" \"$@\" >/dev/null; }; " + script,
                LANDGEN_BIN, folder.path};
    run.env = {"LANDGEN_SEED=1"};
    run.cwd = folder.path;
    const ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.err, "") << c.what;  // no temporary left, landgen said nothing
    EXPECT_FALSE(FileExists(folder.File("err"))) << c.what;
  }
}

TEST(OutputFile, ClosedFolderWithAWritableFileIsWrittenInPlace) {
  // The folder refuses a new file; the file in it may be written. A privileged run would
  // not be refused, so the program then runs as nobody.
  TempFolder folder;
  const std::string sub = folder.File("closed");
  mkdir(sub.c_str(), 0755);
  WriteWholeFile(sub + "/F.ASC", OldText);
  chmod((sub + "/F.ASC").c_str(), 0666);
  chmod(folder.path.c_str(), 0755);
  chmod(sub.c_str(), 0555);
  std::string prefix;
  if (geteuid() == 0) prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {"-c", prefix + "\"$0\" -i2 -nF.ASC && " + prefix + "\"$0\" -i2 -nNEW.ASC",
              LANDGEN_BIN};
  run.env = {"LANDGEN_SEED=1"};
  run.cwd = sub;
  const ProgramResult r = RunProgram(run);
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(LastStep(r.out), MeshBox);
  EXPECT_EQ(r.err, "landgen: NEW.ASC: Permission denied\n");
  EXPECT_EQ(ReadWholeFile(sub + "/F.ASC").substr(0, 20), "Ambient light color:");
  EXPECT_EQ(FilesIn(sub), std::set<std::string>{"F.ASC"});
}

TEST(OutputFile, NamesOnStandardErrorAreEscaped) {
  TempFolder folder;
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = {"-nno\x1b[31mdir\\\x7f/\tF.ASC"};
  run.env = {"LANDGEN_SEED=1"};
  run.cwd = folder.path;
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "landgen: no\\x1b[31mdir\\x5c\\x7f/\\x09F.ASC: No such file or directory\n");
  // The report keeps the name as given (its last 12 characters).
  EXPECT_NE(r.out.find("[ Initializing Mesh File:    WAIT.        ]"), std::string::npos);
}

TEST(OutputFile, SeedFromTheClockIsSaid) {
  TempFolder folder;
  ProgramRun run;
  run.path = LANDGEN_BIN;
  run.args = {"-i3", "-nA.ASC"};
  run.unset_env = {"LANDGEN_SEED"};
  run.cwd = folder.path;
  const ProgramResult first = RunProgram(run);
  ASSERT_EQ(first.status, 0);
  const std::string prefix = "landgen: seed ";
  ASSERT_EQ(first.err.compare(0, prefix.size(), prefix), 0) << first.err;
  const std::string seed = first.err.substr(prefix.size(), first.err.find(' ', prefix.size()) - prefix.size());
  ASSERT_TRUE(!seed.empty() && seed.size() <= 5 &&
              seed.find_first_not_of("0123456789") == std::string::npos) << first.err;
  ASSERT_LE(std::stoul(seed), 65535u);
  EXPECT_EQ(first.err, prefix + seed + " (LANDGEN_SEED=" + seed + " makes this landscape again)\n");
  // The seed line goes to standard error only; the same seed makes the same file.
  run.args = {"-i3", "-nB.ASC"};
  run.unset_env.clear();
  run.env = {"LANDGEN_SEED=" + seed};
  const ProgramResult again = RunProgram(run);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadWholeFile(folder.File("A.ASC")), ReadWholeFile(folder.File("B.ASC")));
  EXPECT_EQ(first.out.substr(0, 200), again.out.substr(0, 200));
}

}  // namespace
