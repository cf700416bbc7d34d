/*
 * Loads the built-in release notes and help text from resources, dropping one trailing line break
 * so a memo shows no empty last line.
 */
#include "about/AboutTexts.h"

#include "platform/Resources.h"

namespace {

QString withoutFinalLineBreak(QString text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

QString releaseNotesText()
{
    return withoutFinalLineBreak(resourceText(QStringLiteral(":/about/ReleaseNotes.txt")));
}

QString helpText()
{
    return withoutFinalLineBreak(resourceText(QStringLiteral(":/about/HelpText.txt")));
}
