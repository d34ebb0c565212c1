/*
 * Stateless lookups that map a failure to fixed literal text, so the result never carries
 * transport detail.
 */
#include "base/network_failure.h"

namespace failure_texts {

QString network(NetworkFailure::Kind kind) {
  switch (kind) {
    case NetworkFailure::Unreachable:
      return QStringLiteral("无法连接服务器，请检查网络与代理设置后重试");
    case NetworkFailure::Secure:
      return QStringLiteral("安全连接失败，请检查系统时间、代理与证书设置后重试");
    case NetworkFailure::Interrupted:
      return QStringLiteral("网络连接中断，请重试");
    case NetworkFailure::Proxy:
      return QStringLiteral("代理连接失败，请检查代理设置后重试");
    case NetworkFailure::Cancelled:
      return QStringLiteral("请求已取消");
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumeration; without a default label, compilers can warn about an unhandled new kind.
    case NetworkFailure::Other:
      break;
  }
  return QStringLiteral("网络请求失败，请检查网络后重试");
}

QString timeout() { return QStringLiteral("网络连接超时，请检查网络后重试"); }

QString other() { return QStringLiteral("操作未能完成，请重试；如果问题持续，可在设置中复制诊断信息。"); }

}  // namespace failure_texts
