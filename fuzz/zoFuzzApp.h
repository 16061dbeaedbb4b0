#pragma once

// What every fuzz target and the seed writer start with: a Qt GUI application on the
// offscreen platform, since fonts, text layout and the image readers need one, and no
// window system is there when fuzzing.

// Creates the application once; later calls do nothing. Quiet drops Qt's messages: Qt
// warns about every damaged picture, and at thousands of inputs a second that output
// costs more than the decoding. qFatal still aborts.
void zoStartFuzzApp(bool Quiet);
