#include "read_only_file.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>

namespace test {

namespace {

// Raises or lowers CAP_DAC_OVERRIDE in the effective set (it stays permitted, so it can come back).
void overridePermissions(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
  if (!(data[0].permitted & (1u << CAP_DAC_OVERRIDE))) return;  // not root: permissions hold anyway
  if (on)
    data[0].effective |= 1u << CAP_DAC_OVERRIDE;
  else
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
  syscall(SYS_capset, &header, data);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(QString file) : path(std::move(file)), before(QFile::permissions(path)) {
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  overridePermissions(false);
}

ReadOnlyFile::~ReadOnlyFile() {
  overridePermissions(true);
  QFile::setPermissions(path, before);
}

}  // namespace test
