/*
 * Installs Chinese translators on the application once: a small built-in table for dialog texts,
 * then the Qt catalogues found in Qt's translations folder. Later calls return the first outcome,
 * which is true when at least one catalogue loaded.
 */
#include "ui/qt_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qt_texts {

namespace {

// Texts of Qt Quick's own file dialog (its QML contexts) that Qt's catalogue does not carry.
class DialogTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source, const char*, int) const override {
    static const QHash<QByteArray, QString> texts = {
        {"FileDialog/File name", QStringLiteral("文件名")},
        {"FileDialog/Filter", QStringLiteral("文件类型")},
        {"FileDialogDelegate/Size", QStringLiteral("大小")},
        {"FolderDialog/Folder", QStringLiteral("文件夹")},
    };
    // Keys join context and source, as in "FileDialog/Filter". An unknown key gives a null string,
    // which makes Qt ask the next translator.
    return texts.value(QByteArray(context) + '/' + source);
  }
  // The base class reports empty when no catalogue file is loaded, and Qt's `installTranslator`
  // returns false for an empty translator.
  bool isEmpty() const override { return false; }
};

bool installed = false;
bool foundCatalogue = false;

}  // namespace

bool install() {
  if (installed) return foundCatalogue;
  auto* app = QCoreApplication::instance();
  // Returns before `installed` is set, so a call made once the application exists still does the
  // work.
  if (!app) return false;
  installed = true;
  // Installed first, asked last: Qt's own catalogues win where they have a text.
  QCoreApplication::installTranslator(new DialogTexts(app));
  const QLocale chinese(language);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : {"qtbase", "qtdeclarative", "qtmultimedia"}) {
    auto* translator = new QTranslator(app);
    if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      foundCatalogue = true;
    } else {
      // A translator that loaded nothing is freed now instead of staying with the application
      // until exit.
      delete translator;
    }
  }
  return foundCatalogue;
}

QString text(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

}  // namespace qt_texts
