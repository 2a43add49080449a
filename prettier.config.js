// Prettier lays out the JavaScript, and the page's HTML and CSS, as .clang-format does the C++:
// 100 columns, single quotes, semicolons, two spaces; .prettierignore says which files.
//   npx prettier --check .
module.exports = {
  printWidth: 100,
  singleQuote: true,
  semi: true,
  tabWidth: 2,
  overrides: [
    {
      // The page's template, which the build fills in: HTML with @NAME@ placeholders.
      files: '*.html.in',
      options: { parser: 'html' },
    },
  ],
};
