#include "script_format.h"

namespace mv::scriptlines {
namespace {

UniString Text(std::string_view bytes) { return UniString::FromCodePage(bytes); }

}  // namespace

UniString SetLines(const std::string& setName) {
  return Text(kSetStart).Append(Text(setName)).Append(Text("\"\n\n"));
}

UniString AVARelationLines(const UniString& displayText, const UniString& expression, const UniString& factor) {
  UniString lines = Text(kComponentStart);
  lines.Append(displayText).Append(Text("\", ")).Append(expression).Append(Text(", \"\", 1, \"001\", \"AVA\"\n"));
  // The expression is bracketed so that the factor applies to all of it.
  lines.Append(Text(kReference)).Append(Text("002\", \"AVA\", (")).Append(expression).Append(Text(") * "));
  return lines.Append(factor).Append(u'\n');
}

UniString CostRelationLines(const std::string& componentCode, const std::string& entryCode,
                            const UniString& expression, double factor, uint32_t fieldNumber) {
  UniString lines = Text(kReference);
  lines.Append(Text(componentCode)).Append(Text(kBetweenCodes)).Append(Text(entryCode));
  lines.Append(Text(kBeforeExpression)).Append(expression).Append(Text(kFactorMark));
  lines.Append(UniString::Printf("%.2f", factor)).Append(u'\n');
  // The number as unsigned decimal on every platform (a long may be 32 bits).
  lines.Append(Text(kCommentedReference)).Append(Text(std::to_string(fieldNumber))).Append(Text("\"\n"));
  return lines;
}

UniString LeftOutLine(const UniString& what) { return Text(kLeftOutStart).Append(what).Append(u'\n'); }

}  // namespace mv::scriptlines
