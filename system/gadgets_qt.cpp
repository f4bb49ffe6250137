// The window gadgets over Qt 6 Widgets.
#include <QApplication>
