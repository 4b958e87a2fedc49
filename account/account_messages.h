// The window messages of the account module's windows, in one place. Other programs send the
// frame window the member-page requests and hosts read the hidden notice, so every number here
// stays as it is: a new message gets a new number.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace account {

// Requests other programs send the frame window for its member page.
inline constexpr UINT kMsgShowMemberPage = 2125;
inline constexpr UINT kMsgForgetMember = 3024;
inline constexpr UINT kMsgShowMemberHome = 3029;
inline constexpr UINT kMsgShowUserHome = 3031;
// The tag of the copy-data record that hands the frame a signed-in member.
inline constexpr std::uintptr_t kCopyDataUserTag = 3027;

// The frame's own, posted by its dialogs and by itself.
inline constexpr UINT kMsgShowResetInput = 2023;
inline constexpr UINT kMsgQqSignIn = 2024;
inline constexpr UINT kMsgWeChatSignIn = 2025;
inline constexpr UINT kMsgShowReset = 2026;
inline constexpr UINT kMsgShowRegister = 2027;
inline constexpr UINT kMsgWebSignInResult = 2029;  // wParam: the key of a deposited text
inline constexpr UINT kMsgShowLogin = 2030;
inline constexpr UINT kMsgBindingDone = 2031;
inline constexpr UINT kMsgOpenBinding = 2032;  // wParam: the key of a deposited address
inline constexpr UINT kMsgVipText = 2033;      // wParam: the key of a deposited text
// A dialog hid and its work is over; the frame tells the host.
inline constexpr UINT kMsgWindowHidden = 2034;
// The user card's: sign out; one of its buttons.
inline constexpr UINT kMsgSignoutRequest = 2234;
inline constexpr UINT kMsgUserCardButton = 2237;

// To the dialogs.
inline constexpr UINT kMsgWebSignInFailed = 2028;  // the web sign-in page could not be had
inline constexpr UINT kMsgAuthCodeFailed = 2126;   // the reset code request failed
inline constexpr UINT kMsgEmailChecked = 2127;     // wParam 0: the address is free, 1: taken
inline constexpr UINT kMsgCodeRight = 2235;        // the reset code was right
inline constexpr UINT kMsgCodeWrong = 2236;        // the reset code was wrong

}  // namespace account
