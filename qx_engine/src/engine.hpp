#pragma once
// Everything of the application framework in one include.

#include "app.hpp"             // App, AppExit, runners
#include "assets.hpp"          // Assets<T>, Handle<T>, AssetId<T>, AssetEvent<T>
#include "channel.hpp"         // make_channel, Sender<T>, Receiver<T>
#include "commands.hpp"        // Commands
#include "core_plugins.hpp"    // the core's plugins (DefaultPlugins is in plugin_groups.hpp)
#include "events.hpp"          // Events<T>
#include "main_schedule.hpp"   // Main, First ... Last, MainScheduleOrder
#include "panic.hpp"           // QX_PANIC, QX_ASSERT, set_panic_hook
#include "plugin.hpp"          // Plugin, PluginGroupBuilder
#include "query.hpp"           // Query, With, Without
#include "schedule.hpp"        // Schedule, Schedules, run_schedule
#include "system.hpp"          // system(), chain(), set(), run conditions
#include "system_param.hpp"    // Res, ResMut, Local, EventReader, EventWriter, MainThread
#include "task.hpp"            // Task<T>, TaskPriority
#include "task_pool.hpp"       // TaskPool, the three pools, TaskPoolOptions
#include "time.hpp"            // Time, FrameCount
#include "world.hpp"           // World, Entity
