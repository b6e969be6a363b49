#pragma once
#include "FrmKsKaoShi.h"
#include "widgets/WindowPlacement.h"

// What the two source files of the exam window share: the columns of the set and placing in the question area.
namespace FrmKsKaoShiShared {

// The columns of the set, in the order of the server's "KsKaoTi".
// clang-format off
enum Col {
    C主键, C考类, C顺序号, C考试人, C考试回答, C考试得分, C考试时间, C标记人, C附加, C发表号, C用户号, C表情号, C信誉度,
    C位置, C阶段, C类别, C性质, C难度, C试卷号, C问题, C答题秒数, C选A, C选B, C选C, C选D, C选E, C图片, C答案, C解答,
    C图片2, C虚拟金, C答对数, C答题数, C得分数, ColumnCount
};
inline constexpr const char *ColumnNames[ColumnCount] = {
    "主键", "考类", "顺序号", "考试人", "考试回答", "考试得分", "考试时间", "标记人", "附加", "发表号", "用户号", "表情号",
    "信誉度", "位置", "阶段", "类别", "性质", "难度", "试卷号", "问题", "答题秒数", "选A", "选B", "选C", "选D", "选E",
    "图片", "答案", "解答", "图片2", "虚拟金", "答对数", "答题数", "得分数"};
// clang-format on

// In the question area, whose origin is the layout table's.
inline void placeQ(QWidget *w, int left, int top, int width, int height)
{
    WindowPlacement::placeTw(w, left, top + FrmKsKaoShi::QuestionTop, width, height);
}
inline void moveQ(QWidget *w, int left, int top)
{
    WindowPlacement::moveTw(w, left, top + FrmKsKaoShi::QuestionTop);
}

} // namespace FrmKsKaoShiShared
