// Every text the dialog shows, in one table, UTF-8. A toolkit converts them to its own string
// type; nothing else in the dialog spells out an operator-visible text.
//
// Texts with blanks carry {1}, {2}, ... for the values fill() puts in.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kolvar_version.h"

namespace kolvar::core::text {

// The main window and its controls.
inline constexpr char kWindowCaption[] = "Kolvar";
inline constexpr char kConvertButton[] = "转换";
inline constexpr char kSourcePrompt[] = "请选择Tarvo花样";
inline constexpr char kBrowseButton[] = "浏览";
inline constexpr char kOtherGroup[] = "其他";
inline constexpr char kElasticToMachine[] = "橡筋方式留给机器处理";
inline constexpr char kSingleSystem[] = "单系统";
inline constexpr char kPressLineGroup[] = "起底压线方式";
inline constexpr char kReplacePressLine[] = "替换起底压线模式";
inline constexpr char kKeepPressLine[] = "保留起底压线模式";
inline constexpr char kNoBoard[] = "无起底板";

// The window menu and the About box.
inline constexpr char kMinimiseEntry[] = "最小化(&N)";
inline constexpr char kCloseEntry[] = "关闭(&C)";
inline constexpr char kAboutEntry[] = "About Kolvar(&A)...";
inline constexpr char kAboutCaption[] = "关于 Kolvar";
inline constexpr char kAboutVersion[] = "Kolvar " KOLVAR_VERSION "版";
inline constexpr char kAboutOwnership[] = "版权所有 (C) Kolvar 开发组，保留所有权利。";
inline constexpr char kOk[] = "确定";

// The file chooser: its two filters, one per line of the filter box.
inline constexpr char kTarvoFilterName[] = "Tarvo 花样";
inline constexpr char kTarvoFilterPattern[] = "*.000";
inline constexpr char kAllFilesFilterName[] = "所有文件";
inline constexpr char kAllFilesFilterPattern[] = "*";

// Result boxes. The first line of a result is always the success or the failure text.
inline constexpr char kSuccessCaption[] = "成功";
inline constexpr char kSuccess[] = "转换成功";
inline constexpr char kFailureCaption[] = "失败";
inline constexpr char kFailure[] = "转换失败";
inline constexpr char kOutputFiles[] = "已生成 {1} 和 {2}";
inline constexpr char kWarningCount[] = "有 {1} 条警告：";
inline constexpr char kListedItem[] = "· {1}";

// The status line and the file list.
inline constexpr char kConverting[] = "正在转换 {1}（第 {2} 个，共 {3} 个）……";
inline constexpr char kFilesListed[] = "已选择 {1} 个文件";

// The summary of a batch.
inline constexpr char kBatchCaption[] = "批量转换";
inline constexpr char kBatchCounts[] =
    "共 {1} 个文件：成功 {2} 个（其中 {3} 个有警告），失败 {4} 个";
inline constexpr char kBatchConverted[] = "{1}：转换成功";
inline constexpr char kBatchConvertedWithWarnings[] = "{1}：转换成功，有 {2} 条警告";
inline constexpr char kBatchFailed[] = "{1}：转换失败：{2}";
inline constexpr char kBatchMore[] = "……另有 {1} 个文件，见详细信息";
inline constexpr char kBatchDetailsHeading[] = "== {1} ==";

// Loading the conversion library.
inline constexpr char kLibraryMissing[] = "无法加载转换库 {1}，不能转换。";

// Puts values[0] where {1} stands, values[1] where {2} stands, and so on. A blank without a
// value stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);
std::string fill(std::string_view pattern, const std::vector<std::string> &values);

}  // namespace kolvar::core::text
