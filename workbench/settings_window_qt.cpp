// The settings window on Qt.
