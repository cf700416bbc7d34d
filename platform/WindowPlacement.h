#pragma once

class QWidget;

// Puts a top-level window in the middle of the screen it is on (of the primary screen
// when it has none yet), frame included where the frame is known.
void centreOnScreen(QWidget &window);
