// One battle of the description: what fight runs on a terrain and the
// villages program runs for a boss.
#pragma once

#include <string>
#include <vector>

#include "programs/common.h"

enum class BattleEnd { won, fled, lost };

// The hero of the record against the foe on the picture, to the end: HP,
// MP, level (lines 2 to 6) and the state lines (experience, gold, items)
// written into record, which the caller writes. A boss cannot be fled.
BattleEnd runBattle(const Description& d, const Foe& foe, const std::string& picture, bool boss,
                    std::vector<std::string>& record);
// The fallen hero's screen: "NAME has fallen." and [battle].defeat.
void showDefeat(const Description& d, const std::string& name);
// Which of several weighted choices a draw of 0 .. (sum of weights - 1)
// falls on: each takes as many draws as its weight, in order.
std::size_t pickByWeight(const std::vector<int>& weights, int draw);
// The picture of a backdrop "fight\NAME": its terrain's, else battles\NAME.pic.
std::string backdropPicture(const Description& d, const std::string& backdrop);
