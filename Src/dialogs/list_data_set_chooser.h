// Dialog 32503: asks for one list-data set of the project.
#pragma once

#include <cstdint>

namespace mv {

constexpr int16_t kChooserDialog = 32503;
constexpr int16_t kChooserSetPopup = 3;

// Runs the chooser on a copy of *setIndex (1-based, -1 = none); writes the
// chosen set back and answers true only on OK.
bool ChooseListDataSet(int32_t* setIndex);
int16_t ListDataSetChooserCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData);

}  // namespace mv
