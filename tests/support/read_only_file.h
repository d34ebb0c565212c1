#pragma once
// A file made read-only for the test's own process, also when the tests run as root: while it
// lives, the file has no write permission and the process's effective capability that overrides
// file permissions is lowered, so opening the file for writing fails as it does for a user.
#include <QFileDevice>
#include <QString>

namespace test {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(QString path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

 private:
  QString path;
  QFileDevice::Permissions before;
};

}  // namespace test
