/* Tessarine skin: a Qt style sheet (UTF-8).
   Flat controls on the window's button-face background, rounded corners,
   one calm blue for focus, selection and progress.

   Colours
     ink        #1f2933   text
     muted      #6b7785   disabled text
     line       #c5cdd8   borders
     surface    #ffffff   fields, list, buttons
     hover      #e8f0fa
     pressed    #d3e2f4
     accent     #2d6cb5   focus, selection, the main command
     accent-2   #3b7dc9   its hover
     accent-3   #245a98   its pressed state
     fill       #8fbbe8   progress                                      */

/* Frames: rounded cards with the caption set into the top edge. */
QGroupBox {
    border: 1px solid #c5cdd8;
    border-radius: 8px;
    margin-top: 8px;
    color: #1f2933;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
    color: #2d5a8c;
}

QLabel {
    color: #1f2933;
}

/* Push buttons: flat, with a hover and a pressed state. */
QPushButton {
    background-color: #ffffff;
    color: #1f2933;
    border: 1px solid #b9c3cf;
    border-radius: 6px;
    padding: 0 8px;
}
QPushButton:hover {
    background-color: #e8f0fa;
    border-color: #7ea6d6;
}
QPushButton:pressed {
    background-color: #d3e2f4;
    border-color: #2d6cb5;
}
/* The focus: a 2-pixel ring (the padding gives back the extra pixel, so the
   caption stays where it is). */
QPushButton:focus {
    border: 2px solid #2d6cb5;
    padding: 0 7px;
}

/* The main command stands out. */
QPushButton#PushButton2 {
    background-color: #2d6cb5;
    color: #ffffff;
    border-color: #245a98;
}
QPushButton#PushButton2:hover {
    background-color: #3b7dc9;
}
QPushButton#PushButton2:pressed {
    background-color: #245a98;
}
/* On the blue button the focus ring is in the ink colour. */
QPushButton#PushButton2:focus {
    border-color: #1f2933;
}

/* Text fields. */
QLineEdit {
    background-color: #ffffff;
    color: #1f2933;
    border: 1px solid #b9c3cf;
    border-radius: 4px;
    padding: 0 4px;
    selection-background-color: #2d6cb5;
    selection-color: #ffffff;
}
QLineEdit:hover {
    border-color: #7ea6d6;
}
QLineEdit:focus {
    border-color: #2d6cb5;
}
QLineEdit:disabled {
    background-color: #eef1f5;
    color: #6b7785;
    border-color: #d5dbe3;
}

/* Option buttons: a round indicator with a blue dot. */
QRadioButton {
    color: #1f2933;
    spacing: 6px;
}
QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #8d9aab;
    border-radius: 7px;
    background-color: #ffffff;
}
QRadioButton::indicator:hover {
    border-color: #2d6cb5;
}
QRadioButton:focus {
    color: #2d6cb5;
}
QRadioButton::indicator:focus {
    border: 2px solid #2d6cb5;
    width: 10px;
    height: 10px;
}
QRadioButton::indicator:checked {
    border-color: #2d6cb5;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #2d6cb5, stop: 0.5 #2d6cb5,
                                      stop: 0.6 #ffffff, stop: 1 #ffffff);
}

/* The image list and its one column header. */
QAbstractItemView {
    background-color: #ffffff;
    color: #1f2933;
    border: 1px solid #b9c3cf;
    border-radius: 6px;
    selection-background-color: #2d6cb5;
    selection-color: #ffffff;
}
QAbstractItemView:focus {
    border: 2px solid #2d6cb5;
}
QHeaderView {
    background-color: transparent;
    border: none;
    border-radius: 0;
}
QHeaderView::section {
    background-color: #eef2f7;
    color: #2d5a8c;
    border: none;
    border-bottom: 1px solid #c5cdd8;
    border-right: 1px solid #dce2ea;
    border-top-left-radius: 5px;
    padding: 2px 6px;
}

/* Progress: a white track with a soft blue fill and the text in the middle. */
QProgressBar {
    background-color: #ffffff;
    color: #1f2933;
    border: 1px solid #b9c3cf;
    border-radius: 6px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: #8fbbe8;
    border-radius: 5px;
}

/* Scroll bars: a light track and a handle that never gets shorter than a
   finger's width, however long the list. */
QScrollBar:vertical, QScrollBar:horizontal {
    background: #e6ebf1;
    border: none;
    margin: 0;
}
QScrollBar:vertical {
    width: 10px;
}
QScrollBar:horizontal {
    height: 10px;
}
QScrollBar::handle {
    background-color: #9fb0c4;
    border-radius: 4px;
    margin: 2px;
}
QScrollBar::handle:vertical {
    min-height: 28px;
}
QScrollBar::handle:horizontal {
    min-width: 28px;
}
QScrollBar::handle:hover {
    background-color: #7f93ab;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0;
    height: 0;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}

QToolTip {
    background-color: #fffdf3;
    color: #1f2933;
    border: 1px solid #c5cdd8;
    padding: 3px;
}
