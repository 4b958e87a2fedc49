#include "app/pages/cost_question.h"

#include <charconv>
#include <memory>
#include <utility>

#include "app/common/my_base_controllers.h"
#include "core/lifetime.h"
#include "engine/pay_query.h"
#include "gui/gui_app.h"

namespace {

std::wstring Money(double price) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), price, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return L"?";
  return std::wstring(buffer, result.ptr);
}

// What the answer means for the page, judged on the UI thread.
void OnCostAnswer(CMyBaseViewController& page, const CPayEnoughResponse& answer,
                  const std::shared_ptr<CostQuestionActions>& actions) {
  if (answer.resultflag != 0) {
    if (actions->abort) actions->abort();
    page.ShowAlert(kTextBalanceShort, page.WhileAlive(actions->recharge), {});
    return;
  }
  page.ShowAlert(FormatCostText(answer), page.WhileAlive(actions->confirm),
                 page.WhileAlive(actions->abort));
}

}  // namespace

std::wstring FormatCostText(double price, int64_t count) {
  if (price > 0 && count > 0)
    return L"本次转换将消费￥" + Money(price) + L",转换次数" + std::to_wstring(count) + L"次";
  if (price > 0) return L"本次转换将消费￥" + Money(price);
  return L"本次转换将消费转换次数" + std::to_wstring(count) + L"次";
}

std::wstring FormatCostText(const CPayEnoughResponse& answer) {
  // Summed wide: the counts come from the server and may be as large as it likes.
  const int64_t count = static_cast<int64_t>(answer.viptimes) + answer.donationtimes;
  return FormatCostText(answer.principalcost + answer.donationcost, count);
}

void AskConversionCost(CMyBaseViewController& page, const std::vector<CKMConvertTask*>& tasks,
                       CostQuestionActions actions) {
  if (tasks.empty()) {
    if (actions.abort) actions.abort();
    return;
  }
  auto shared = std::make_shared<CostQuestionActions>(std::move(actions));
  // The answers come on the query's worker; they reach the page only through the UI queue,
  // after the page's token says it still exists.
  CMyBaseViewController* target = &page;
  const utils::LifeToken alive = page.GetAliveToken();
  CheckBalanceForTasks(
      target, tasks,
      [target, alive, shared](CPayEnoughResponse answer) {
        PostToUiThreadWhileAlive(
            alive, [target, shared, answer] { OnCostAnswer(*target, answer, shared); });
      },
      [target, alive, shared] {
        PostToUiThreadWhileAlive(alive, [target, shared] {
          target->ShowOKAlert(kTextCostQueryFailed);
          if (shared->abort) shared->abort();
        });
      });
}
