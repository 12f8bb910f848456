#pragma once
// Everything of the application framework in one include.

#include "qx_engine/channel.hpp"      // make_channel, Sender<T>, Receiver<T>
#include "qx_base/panic.hpp"           // QX_PANIC, QX_ASSERT, set_panic_hook
#include "qx_engine/app.hpp"             // App, AppExit, runners
#include "qx_engine/assets.hpp"          // Assets<T>, Handle<T>, AssetId<T>, AssetEvent<T>
#include "qx_engine/commands.hpp"        // Commands
#include "qx_engine/core_plugins.hpp"    // the core's plugins (DefaultPlugins is in plugin_groups.hpp)
#include "qx_engine/events.hpp"          // Events<T>
#include "qx_engine/main_schedule.hpp"   // Main, First ... Last, MainScheduleOrder
#include "qx_engine/plugin.hpp"          // Plugin, PluginGroupBuilder
#include "qx_engine/query.hpp"           // Query, With, Without
#include "qx_engine/schedule.hpp"        // Schedule, Schedules, run_schedule
#include "qx_engine/system.hpp"          // system(), chain(), set(), run conditions
#include "qx_engine/system_param.hpp"    // Res, ResMut, Local, EventReader, EventWriter, MainThread
#include "qx_engine/task.hpp"            // Task<T>, TaskPriority
#include "qx_engine/task_pool.hpp"       // TaskPool, the three pools, TaskPoolOptions
#include "qx_engine/time.hpp"            // Time, FrameCount
#include "qx_engine/world.hpp"           // World, Entity
