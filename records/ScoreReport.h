#pragma once
#include <string>

namespace records {

// Turns the save data in text into the score report and saves it as "スコア.txt" in the
// current folder. The first four lines are overwritten; a line the data lacks is not
// added, so the report has as many lines as the save data.
void WriteScoreReport(std::string& text);

}  // namespace records
