#pragma once
// Sine notes from a short text score, as 16-bit PCM.
//
// A score is a list of events separated by blanks or commas, each PITCH/LENGTH[/LEVEL]:
//   PITCH   a note name (A to G, then '#' or 'b', then the octave 0 to 9; A4 is 440 Hz, equal
//           temperament), a frequency in Hz ("440", "261.6"), or "r" for a rest;
//   LENGTH  milliseconds, 1 to 60000;
//   LEVEL   percent of full scale, 0 to 100 (default 50).
// Each note starts and ends with a linear ramp of 5 ms (half the note when shorter), so notes
// join without clicks. In stereo the right channel lags the left by a quarter period.
// A score may hold several parts separated by '|' (a melody | its bass line): they start together
// and are mixed by adding their samples, clipped to full scale; the sound lasts as long as the
// longest part.
#include <string>
#include <vector>

#include "Wav.h"

namespace wavgen {

struct Event {
  double hertz = 0.0;  // 0 for a rest
  unsigned milliseconds = 0;
  unsigned level = 50;
};

// False with a message naming the faulty event in error.
bool ParseScore(const std::string& score, std::vector<Event>& events, std::string& error);

// Renders the events at rate Hz (8000 to 96000), mono or stereo. False when a pitch is not below
// half the rate, or the sound would pass ten minutes.
bool Render(const std::vector<Event>& events, unsigned rate, bool stereo, apctool::PcmSound& out,
            std::string& error);

// Renders a score of one or more parts ('|' between them) and mixes them. False with a message
// naming the part for a faulty one.
bool RenderScore(const std::string& score, unsigned rate, bool stereo, apctool::PcmSound& out,
                 std::string& error);

// The `wavgen` command, callable from tests: arguments without the program name.
int WavGenCommand(const std::vector<std::string>& arguments);

}  // namespace wavgen
