// Placeholder so a folder without sources yet still builds its library.
namespace { [[maybe_unused]] int g_emptyTranslationUnit = 0; }
