// The question an online conversion page asks before it starts: the pay service says what
// the documents cost the member, and the member confirms, declines or is sent to recharge.
// The conversion lists and the image page ask it the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/convert_response.h"

class CKMConvertTask;
class CMyBaseViewController;

inline constexpr const wchar_t* kTextBalanceShort = L"余额不足,请及时充值！";
inline constexpr const wchar_t* kTextCostQueryFailed = L"网络链接错误，请重试!";

// Money and conversions together, money alone, or conversions alone (also when both are 0).
// The money always shows two decimals with a ".", whatever the locale.
std::wstring FormatCostText(double price, int64_t count);
// Price and count summed from the answer's two parts each.
std::wstring FormatCostText(const CPayEnoughResponse& answer);

struct CostQuestionActions {
  std::function<void()> confirm;   // the member accepted the cost
  std::function<void()> abort;     // declined, not enough balance, or no answer
  std::function<void()> recharge;  // OK on the balance alert
};

// UI thread. Asks the pay service what `tasks` cost, as a request owned by `page` (its
// destructor cancels the query), and answers on the UI thread while `page` lives:
// - not enough balance: abort, then kTextBalanceShort with OK (recharge) and Cancel;
// - otherwise the cost text with OK (confirm) and Cancel or closing (abort);
// - a failed or unreadable answer: the OK alert kTextCostQueryFailed and abort.
// An empty list runs abort at once. No action runs once `page` is gone.
void AskConversionCost(CMyBaseViewController& page, const std::vector<CKMConvertTask*>& tasks,
                       CostQuestionActions actions);
