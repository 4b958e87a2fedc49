// Failure codes of the conversion engine; each travels with a wide text for the user.
#pragma once

#include <cstdint>

using CONVERT_ERROR = int32_t;

inline constexpr CONVERT_ERROR CONVERT_ERROR_BAD_RESPONSE = -5;
inline constexpr CONVERT_ERROR CONVERT_ERROR_KNOTTY = -6;
inline constexpr CONVERT_ERROR CONVERT_ERROR_SERVER = -7;
inline constexpr CONVERT_ERROR CONVERT_ERROR_NO_BALANCE = -8;
inline constexpr CONVERT_ERROR CONVERT_ERROR_UNCONVERTIBLE = -9;
// The output could not be written (engine/output_failure.h); the text says why.
inline constexpr CONVERT_ERROR CONVERT_ERROR_OUTPUT = -10;
inline constexpr CONVERT_ERROR CONVERT_ERROR_HTTP = -100;

// The texts passed with the codes.
inline constexpr const wchar_t* kTextNetworkError = L"网络链接错误，请重试!";
inline constexpr const wchar_t* kTextKnotty = L"疑难件正在转换中，请稍等...";
inline constexpr const wchar_t* kTextLocalFailed = L"转换失败,请重试!";
inline constexpr const wchar_t* kTextNoBalance = L"用户余额不足,请及时充值!";
inline constexpr const wchar_t* kTextUnconvertible = L"该文档无法转换,请选择其他文件";
inline constexpr const wchar_t* kTextDiskFull = L"磁盘空间不足,请清理磁盘后重试!";
// Followed by the folder.
inline constexpr const wchar_t* kTextOutputUnwritable = L"无法写入输出路径：";
inline constexpr const wchar_t* kTextOutputNameRefused = L"输出文件名无效,请修改文件名后重试!";
// A PDF-to-Word task whose source another task is converting locally.
inline constexpr const wchar_t* kTextSourceBusy = L"该文件正在被其他任务转换,请稍后重试!";
