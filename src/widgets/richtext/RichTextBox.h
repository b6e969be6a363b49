#pragma once
#include <QBasicTimer>
#include <QColor>
#include <QDeadlineTimer>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RichTextLayout;

// The rich-text box of the question windows, the editor and the help window.
//
// Positions and lengths (selStart, selLength, maxLength) count characters of the plain text, in which a
// paragraph break is the two characters CR LF: text().size() is the length that maxLength limits, and
// setSelStart(n) puts the caret after the n-th character of text(). A position between CR and LF counts as
// the end of the paragraph. Isolates the box does not show stand between the character they are hidden after and
// the next (see below): the caret may stand before them, or among them, where an edit left it or setSelStart put it
// (a position inside a cluster's hidden marks is the end of the cluster). A selection never begins before them: a
// length set from such a caret counts them, and the selection begins after them.
//
// The selection properties give std::nullopt ("no single value") when the characters of the selection
// differ in them; with nothing selected they give and set the format of the text typed next.
//
// The box bounds what a text costs the layout, never what it holds: what it shows may differ, what it gives back
// (text, textRtf, selText, the selection properties, a copy) is the text as it was given or edited.
// - Sizes: Qt's layout never finishes a text whose laid-out height passes about 8 million pixels, and every
//   distinct size costs it a font of its own: a larger size than the bound is shown as the bound.
// - Fonts: each distinct font costs the layout a font of its own (an unknown family a search among the system's
//   fonts): text in fonts beyond MaxFonts is shown in the default family; see RtfFormat::boundFonts.
// - Clusters: Qt never breaks a grapheme cluster and shapes it in time with the square of its length: at most
//   MaxClusterCodePoints of one are shown; see RtfFormat::boundClusters.
// - Isolates: Qt's bidi analysis of a first-strong isolate may read up to the paragraph's end: isolates beyond
//   what MaxIsolateRead allows are not shown; see RtfFormat::boundIsolates.
// - Paragraphs: Qt keeps a layout for each paragraph: beyond MaxParagraphs, the paragraphs are shown within the last
//   one, their breaks shown as line breaks; see RtfFormat::boundParagraphs.
// - Long tokens: Qt's line breaking takes time with the square of a word's length: a token of more than 128
//   characters is broken anywhere, every other word at word boundaries; see RichTextLayout.
// An edit changes what it touches: a size or family set on a selection is held and shown (within the bounds).
//
// A text of very many format runs (RtfReader::manyFormats) costs its reading more than a showing may take: the box
// shows its head at once and reads the whole text in steps while the event loop runs, into a document of its own
// that then takes the head's place. Whatever the user or the program does with the text before (a key, a click, a
// drop, any call that reads or changes it) reads the rest at once first, so it always meets the whole text.
class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    // The system's own editor sets 10 to 25 points; pasted text keeps its sizes up to this one.
    static constexpr qreal MaxShownPointSize = 72;
    // Distinct fonts (family, size, weight, slant) a text is shown in; text in further ones is shown in the default
    // family, at its own size.
    static constexpr int MaxFonts = 64;
    // Code points of one grapheme cluster (a letter and its marks) that the box shows; see RtfFormat::boundClusters.
    static constexpr int MaxClusterCodePoints = 32;
    // What Qt's bidi analysis may read in a paragraph for its first-strong isolates (U+2068); see
    // RtfFormat::boundIsolates.
    static constexpr qsizetype MaxIsolateRead = 1 << 20;
    // Paragraphs shown as paragraphs; the breaks of further ones are shown as line breaks (see
    // RtfFormat::boundParagraphs). A question of many pages has a few hundred.
    static constexpr int MaxParagraphs = 16'384;
    // The bound for a content of that many characters: MaxShownPointSize, and for a text so long that one
    // character per line could pass 4 million pixels (lines at most 2 pixels a point), less, in half points.
    static qreal shownSizeBound(qsizetype characters);

    explicit RichTextBox(QWidget *parent = nullptr);
    ~RichTextBox() override;

    // The content as RTF text (7-bit); setting a text that is not RTF sets it as plain text.
    QString textRtf() const;
    void setTextRtf(const QString &rtf);
    // Plain text, paragraphs joined by CR LF; setText takes CR LF, LF or CR as paragraph breaks. A text set either way
    // shows and saves the same whatever the box held before (a plain text in the defaults).
    QString text() const;
    void setText(const QString &text);
    // Loads an RTF file, or a plain text file (UTF-8, else GB18030) when it is not RTF. False when the file
    // cannot be read or is RTF cut off before its end; the content is then unchanged.
    bool loadFile(const QString &path);

    // Longest plain text the user can type or paste; 0 = no limit. Setting the text from code is not cut.
    int maxLength() const { return maxLength_; }
    void setMaxLength(int length) { maxLength_ = std::max(0, length); }

    int selStart() const;
    void setSelStart(int start); // also empties the selection
    int selLength() const;
    void setSelLength(int length); // up to selStart + length
    QString selText() const;
    // Replaces the selection (or inserts at the caret) in the typing format; cut to fit maxLength.
    void setSelText(const QString &text);

    std::optional<QString> selFontName() const;
    std::optional<double> selFontSize() const;
    std::optional<int> selCharOffset() const; // twips, positive = superscript, negative = subscript
    std::optional<bool> selBold() const;
    std::optional<bool> selItalic() const;
    std::optional<bool> selUnderline() const;
    std::optional<QColor> selColor() const;
    void setSelFontName(const QString &name);
    // Sizes outside 1..1638 points are refused, as the platform does; sizes above the bound are shown as the bound.
    void setSelFontSize(double points);
    void setSelCharOffset(int twips);
    void setSelBold(bool on);
    void setSelItalic(bool on);
    void setSelUnderline(bool on);
    void setSelColor(const QColor &color);

    // Display mode: read-only, no frame, the parent's background shows through, no caret or selection;
    // a click is reported by clicked() (in every mode).
    bool displayMode() const { return displayMode_; }
    void setDisplayMode(bool on);
    // Locked: read-only, but the text can still be selected and copied.
    bool locked() const { return locked_; }
    void setLocked(bool on);

    // Plain-text length of the content (CR LF per paragraph break).
    int plainLength() const;

    // The box shows the head of a text and reads the rest while the event loop runs.
    bool readingRest() const { return rest_ != nullptr; }
    // Control words that may change the format beyond which a text is read in steps.
    static constexpr qsizetype StepwiseFormatWords = 60'000;

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    int toPlain(int docPos) const;
    // As the end of a selection: before the isolates hidden there (RtfFormat::carrierPartLength).
    int toPlainEnd(int docPos) const;
    int toDoc(int plainPos) const;
    // Plain length of the current selection.
    int selectionPlainLength() const;
    // How many plain characters may still be inserted in place of the selection (INT_MAX without a limit).
    int room() const;
    void applyInteraction();
    void caretAtStart(bool whileReading);
    void boundFonts();
    void boundParagraphsAndFonts();
    // Reads RTF (characters up to U+00FF standing for bytes) into the document within the bounds.
    void readRtf(const QString &rtf);
    static void boundParagraphsAndFonts(QTextDocument *doc, qreal shownCap);

    // A text read in steps (see the class's comment).
    struct Rest;
    void readHeadFirst(const QString &rtf);
    void startReading(Rest &rest);
    // One step of reading the rest; true once the rest has taken the head's place.
    bool readRest(QDeadlineTimer deadline);
    void adoptRest();
    // Reads what is left of the rest now: before anything reads or changes the text.
    void readRestNow() const;
    void dropRest();
    static QTextCharFormat typingFormat(const QTextCursor &c);
    // Where a key may remove the character before: the end of the selection, or of what it deletes.
    std::vector<int> gapsOfKey(QKeyEvent *e, bool types) const;
    class KeepHidden;
    // The context menu's Cut and Delete: the selection goes as by Ctrl+X and Delete.
    void removeSelection(bool cut);
    void typeWithoutHiddenText();
    bool backspaceHiddenText();
    template <typename T> std::optional<T> selValue(const std::function<T(const QTextCharFormat &)> &get) const;
    // A format change of the selection, or of the typing format without one: `change` gives what to merge into a
    // format. With `eachFragment`, it is asked for each run's format, else once. It applies to the hidden text the
    // selection covers too (see selectionCarrierEnd).
    void mergeFormat(const std::function<void(QTextCharFormat &, const QTextCharFormat &old)> &change,
                     bool eachFragment);
    // The first position of the selection's last character where isolates are hidden after it that stand after the
    // selection (it ends with their carrier, not at the end of the text), else -1.
    int selectionCarrierEnd() const;
    // The caret's position where isolates hidden on the character before it stand after it (an edit put them back
    // after what it put in place, and the caret is still there), else -1: what is put in there goes before them.
    int isolatesAfterCaret() const;

    class LayoutHold;
    RichTextLayout *layout_ = nullptr;
    std::unique_ptr<Rest> rest_;
    QBasicTimer restTimer_;
    int maxLength_ = 0;
    bool displayMode_ = false;
    bool locked_ = false;
    bool pressed_ = false;
    bool keeping_ = false; // a KeepHidden is at work
    // The isolates a KeepHidden left after the caret (see isolatesAfterCaret): the caret's position, the hidden text of
    // the character before it then, how many of its last characters stand after the caret, and whether typing left
    // them there (typing on is then one step of the undo history with it, as Qt joins what is typed).
    struct AfterCaret {
        int at = -1;
        QString hidden;
        qsizetype length = 0;
        bool typed = false;
    };
    AfterCaret afterCaret_;
    int viewTop_ = -1;      // the text kept at the top of the view when the width changed last
    qreal viewInto_ = 0;    // how far into its line
    int viewTopValue_ = -1; // where the view was left then
};
