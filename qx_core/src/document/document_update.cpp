#include "document/document_update.hpp"

#include "document/elapsed_text.hpp"
#include "document/loader_messages.hpp"
#include "document/page_failures.hpp"
#include "document/text_search.hpp"
#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_mupdf/context.hpp"

#include <chrono>

namespace qx::core::document {
namespace {

// Takes every waiting message; true when the channel reported that every sender is gone.
bool drain(Document& document) {
    QX_ASSERT(document.loader != nullptr, "a loading Document has no loader channel");
    std::lock_guard lock(document.loader->mutex);
    while (true) {
        auto message = document.loader->receiver.try_recv();
        if (!message) {
            return message.error() == engine::RecvError::Disconnected;
        }
        apply_loader_message(document, std::move(*message));
    }
}

void end_load(Document& document) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                              document.load_started);
    const auto& logger = log::logger(DOCUMENT_TARGET);
    if (document.abort_cookie && document.abort_cookie->is_aborted()) {
        document.load_status = LoadStatus::Canceled;
        logger->info("Document loading canceled in {}", elapsed_text(elapsed));
    } else if (!document.page_progress) {
        document.load_status = LoadStatus::Canceled;
        logger->warn("Document loading failed in {}", elapsed_text(elapsed));
    } else {
        document.load_status = LoadStatus::Loaded;
        logger->info("Document loaded in {}", elapsed_text(elapsed));
        if (const auto notice = page_failure_notice(document)) logger->warn("{}: {}", notice->message, notice->reason);
        // The pages are built: what the library cached for them is not needed again.
        fz_empty_store(mupdf::thread_context());
    }
}

// Sends the first page's fit when its bounds are known and again once it is complete; true when it
// sent one this frame.
bool initial_fit(Document& document, utils::Action<input::FitRect>& fit_rect, const settings::AppSettings& settings,
                 bool window_ready) {
    InitialFit& fit = document.initial_fit;
    const input::FitRect command{fit.rect, settings.fit_margin, false, false, settings::CenteringMode::Always,
                                 settings::CenteringMode::Always};
    bool sent = false;
    if (fit.state == InitialFit::State::BoundsKnown) {
        fit_rect.send(command);
        fit.state = InitialFit::State::Fitted;
        sent = true;
    }
    if (fit.state == InitialFit::State::Fitted && document.page_complete(fit.page) && window_ready) {
        fit_rect.send(command);
        fit.state = InitialFit::State::Final;
        sent = true;
    }
    return sent;
}

}  // namespace

void document_update(engine::ResMut<Document> document_param, engine::ResMut<utils::Action<input::FitRect>> fit_rect,
                     engine::ResMut<app::UpdateModeManager> update_mode, engine::Res<settings::AppSettings> settings,
                     engine::Res<app::PrimaryWindowReady> window_ready) {
    Document& document = *document_param;
    if (document.load_status == LoadStatus::Loading && drain(document)) {
        end_load(document);
    }
    // The fit is taken in a later frame, which must come even when the load has ended (a small
    // document loads before its window is ready, and the window's last event is already handled).
    if (initial_fit(document, *fit_rect, *settings, window_ready->ready)) update_mode->short_wait = true;
    search_upkeep(document);
    if (document.load_status == LoadStatus::Loading) {
        if (document.page_complete(document.current_page)) {
            update_mode->short_wait = true;
        } else {
            update_mode->continuous = true;
        }
    }
}

}  // namespace qx::core::document
