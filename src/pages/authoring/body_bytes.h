#pragma once
// The bytes the post body takes as a JSON string of the settings file, kept as the body changes:
// an edit changes a small window of a long body, and only that window is measured again (the
// room check runs at every keystroke).
#include <QString>

class BodyBytes {
 public:
  // The bytes of `body`, its quotes included.
  qint64 of(const QString& body);

 private:
  QString measured;
  qint64 bytes = 2;  // of the empty body
};
