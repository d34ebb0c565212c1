// Imported to register Qt Quick's types while App loads (MainHostWindow::awake).
import QtQuick

QtObject {}
