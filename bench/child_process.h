#pragma once
// Runs a whole program for a benchmark: the time from its start until it writes the lines awaited
// on standard error, its resident size at each, and the largest resident size that it or any
// process below it reached (a browser's renderer and GPU processes included). Linux only.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <vector>

namespace bench {

struct Mark {
  QByteArray line;     // the whole line, without its end
  double seconds = 0;  // since the program started
  double rssMiB = 0;   // the program's resident size when the line came
};

struct ChildRun {
  QList<Mark> marks;      // the awaited lines, in order (the ready file counts as the last)
  QList<Mark> watched;    // the marks the screen watch gave, in order
  QList<double> ticks;    // when each line holding the tick text came, in seconds
  double seconds = 0;     // until the last awaited mark, or until the program ended
  double peakMiB = 0;     // the largest resident size of the program or of any process below it
  bool complete = false;  // every awaited mark came
  QByteArray errors;      // the rest of standard error, for a failing run
};

namespace detail {

inline double statusKiB(pid_t pid, const char* field) {
  QFile file(QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// The process and everything below it, from the parent links in /proc.
inline std::vector<pid_t> tree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = pid_t(name.toInt(&ok));
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) continue;
    parents[pid] = pid_t(text.mid(close + 2).split(' ').value(1).toInt());
  }
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == out[i]) out.push_back(pid);
  return out;
}

}  // namespace detail

struct Awaited {
  QList<QByteArray> lines;  // line prefixes on standard error, in the order they come
  QString readyFile;        // when set, a file whose appearance is the last mark
  QByteArray tick;          // lines holding this text are timed in `ticks`
  // Looked at between reads (it keeps its own pace): a non-empty answer is a mark, timed when the
  // look began; `watchMarks` of them are awaited besides the lines.
  std::function<QByteArray()> watch = {};
  int watchMarks = 0;
};

// When every awaited mark has come the program is killed (`stopAtEnd`), or allowed to end by
// itself. `environment` entries are "NAME=value".
inline ChildRun runChild(const QString& program, const QStringList& arguments, const QStringList& environment,
                         const Awaited& awaited, bool stopAtEnd, int timeoutMs = 60000) {
  ChildRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  QElapsedTimer clock;
  clock.start();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (const QString& entry : environment) putenv(strdup(entry.toLocal8Bit().constData()));
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  QByteArray pending;
  qsizetype next = 0;
  const qsizetype total = awaited.lines.size() + (awaited.readyFile.isEmpty() ? 0 : 1);
  double peakKiB = 0;
  qint64 sampled = -1000;
  const auto sample = [&] {
    for (pid_t member : detail::tree(pid)) peakKiB = std::max(peakKiB, detail::statusKiB(member, "VmHWM:"));
  };
  const auto finished = [&] { return next >= total && run.watched.size() >= awaited.watchMarks; };
  const auto end = [&] {
    run.complete = true;
    run.seconds = std::max(run.marks.isEmpty() ? 0 : run.marks.last().seconds,
                           run.watched.isEmpty() ? 0 : run.watched.last().seconds);
    sample();
    if (stopAtEnd) kill(pid, SIGKILL);
  };
  const auto reached = [&](const QByteArray& line) {
    run.marks.append({line, clock.nsecsElapsed() / 1e9, detail::statusKiB(pid, "VmRSS:") / 1024});
    if (++next < total || !finished()) return;
    end();
    return;
  };
  bool open = true;
  while (open && clock.elapsed() < timeoutMs) {
    if (clock.elapsed() - sampled >= 25) {
      sampled = clock.elapsed();
      sample();
    }
    if (!run.complete && next == awaited.lines.size() && !awaited.readyFile.isEmpty() &&
        QFile::exists(awaited.readyFile))
      reached(awaited.readyFile.toLocal8Bit());
    if (!run.complete && awaited.watch && run.watched.size() < awaited.watchMarks) {
      const double at = clock.nsecsElapsed() / 1e9;
      const QByteArray seen = awaited.watch();
      if (!seen.isEmpty()) {
        run.watched.append({seen, at, detail::statusKiB(pid, "VmRSS:") / 1024});
        if (finished()) end();
      }
    }
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (poll(&fd, 1, 2) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) {
      open = false;
      break;
    }
    pending.append(buffer, got);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      if (!awaited.tick.isEmpty() && !run.complete && line.contains(awaited.tick))
        run.ticks.append(clock.nsecsElapsed() / 1e9);
      if (next < awaited.lines.size() && line.startsWith(awaited.lines[next]))
        reached(line);
      else if (run.errors.size() < 20000)
        run.errors += line + '\n';
    }
  }
  if (open) kill(pid, SIGKILL);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!run.complete || !stopAtEnd) run.seconds = std::max(run.seconds, clock.nsecsElapsed() / 1e9);
  if (total == 0 && awaited.watchMarks == 0) run.complete = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakMiB = std::max(peakKiB, double(usage.ru_maxrss)) / 1024;
  return run;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Headless Chromium, started as the peer of every comparison: no GPU, no network of its own, a
// new empty profile each time.
inline QStringList chromiumArguments(const QString& profile) {
  QStringList args{"--headless",
                   "--disable-gpu",
                   "--disable-quic",
                   "--no-first-run",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync",
                   "--user-data-dir=" + profile};
  if (geteuid() == 0) args << "--no-sandbox";
  return args;
}

}  // namespace bench
