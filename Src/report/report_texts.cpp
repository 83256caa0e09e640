/*
 * Loads the link report's texts from two string lists and finds an element type's name by its
 * icon; kTypeIcons[i] and typeNames[i] belong together, so both must keep one order.
 */
#include "report_texts.h"

#include "host/resources.h"
#include "model/resource_texts.h"

namespace mv {
namespace {

// The element type icons in the order of list 32606.
constexpr uint16_t kTypeIcons[12] = {32600, 32603, 32604, 32605, 32607, 32608,
                                     32609, 32612, 32614, 32625, 32627, 32628};

}  // namespace

UniString ReportTexts::ElementTypeName(uint16_t icon) const {
  for (size_t i = 0; i < 12; ++i)
    if (kTypeIcons[i] == icon) return typeNames[i];
  return UniString();
}

ReportTexts LoadReportTexts() {
  ReportTexts texts;
  for (int32_t i = 1; i <= kReportTextCount; ++i)
    if (!GetResourceString(kReportTextListId, i, texts.text[i])) texts.text[i].Clear();
  texts.decimalMark = resourceTexts.decimalMark;
  // List items count from 1 but typeNames from 0: item 1 goes to typeNames[0].
  for (int32_t i = 0; i < 12; ++i)
    if (!GetResourceString(kElementTypeNameListId, i + 1, texts.typeNames[i])) texts.typeNames[i].Clear();
  return texts;
}

}  // namespace mv
