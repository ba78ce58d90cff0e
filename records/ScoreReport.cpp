#include "records/ScoreReport.h"

#include "records/LineList.h"

namespace records {

void WriteScoreReport(std::string& text) {
    // Both values are read before the first line is overwritten.
    const std::string hiScore = Get(text, 1);
    const std::string plays = Get(text, 0);
    Put(text, 0, "ぬもりん ver 1.3");
    Put(text, 1, "ハイスコア：" + hiScore + "IQ");
    Put(text, 2, "プレイ回数：" + plays + "回");
    Put(text, 3, "[かしこ！]");
    SaveToFile(text, "スコア.txt");
}

}  // namespace records
