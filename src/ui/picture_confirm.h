#pragma once
// "使用这张图片？": the shared yes/no dialog over the prepared picture itself, with its size line,
// before a picture is added (profile, chat, private messages and the pages that pick a picture
// through shared::Feedback).
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QPointer>
#include <QQuickItem>

namespace shared {
// True only through "确认添加"; false when the dialog is closed otherwise or the context is gone.
QCoro::Task<bool> confirmPicture(QPointer<QQuickItem> context, QByteArray jpeg);
}  // namespace shared
