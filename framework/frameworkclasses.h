// Registers the framework's property classes (windows, forms, tables) with the
// class registry. Called once at start-up, after the foundation's classes;
// false when a class id was already taken (nothing is replaced).
#pragma once

bool RegisterFrameworkClasses();
