// Failure codes of the conversion engine; each travels with a wide text for the user.
#pragma once

#include <cstdint>

using CONVERT_ERROR = int32_t;

inline constexpr CONVERT_ERROR CONVERT_ERROR_BAD_RESPONSE = -5;
inline constexpr CONVERT_ERROR CONVERT_ERROR_KNOTTY = -6;
inline constexpr CONVERT_ERROR CONVERT_ERROR_SERVER = -7;
inline constexpr CONVERT_ERROR CONVERT_ERROR_NO_BALANCE = -8;
inline constexpr CONVERT_ERROR CONVERT_ERROR_UNCONVERTIBLE = -9;
inline constexpr CONVERT_ERROR CONVERT_ERROR_HTTP = -100;

// The texts passed with the codes.
inline constexpr const wchar_t* kTextNetworkError = L"网络链接错误，请重试!";
inline constexpr const wchar_t* kTextKnotty = L"疑难件正在转换中，请稍等...";
inline constexpr const wchar_t* kTextLocalFailed = L"转换失败,请重试!";
inline constexpr const wchar_t* kTextNoBalance = L"用户余额不足,请及时充值!";
inline constexpr const wchar_t* kTextUnconvertible = L"该文档无法转换,请选择其他文件";
