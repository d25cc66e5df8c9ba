; The Kolvar installer's part in the .000 file type and in the registry it leaves behind.
; Included by the installer that CPack writes (cmake/KolvarWindowsPackage.cmake).
!ifndef KOLVAR_ASSOCIATION_NSH
!define KOLVAR_ASSOCIATION_NSH
!define KOLVAR_PROGID "Kolvar.Program"

; Offers to open .000 files with Kolvar. Yes is the default while no other program owns .000
; (and what a silent install does); when another does, No is.
!macro KolvarOfferAssociation
  ReadRegStr $0 HKCR ".000" ""
  StrCmp $0 "" kolvar_association_free
  StrCmp $0 "${KOLVAR_PROGID}" kolvar_association_free
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "用 Kolvar 转换 .000 文件？$\n$\n现在打开 .000 文件的是另一个程序（$0）。" \
    /SD IDNO IDYES kolvar_association_write
  Goto kolvar_association_done
kolvar_association_free:
  MessageBox MB_YESNO|MB_ICONQUESTION "用 Kolvar 转换 .000 文件？" \
    /SD IDYES IDNO kolvar_association_done
kolvar_association_write:
  ; The owner before, given back when Kolvar is uninstalled.
  StrCmp $0 "${KOLVAR_PROGID}" +2
  WriteRegStr SHCTX "Software\Classes\.000" "KolvarPrevious" "$0"
  WriteRegStr SHCTX "Software\Classes\.000" "" "${KOLVAR_PROGID}"
  WriteRegStr SHCTX "Software\Classes\${KOLVAR_PROGID}" "" "Tarvo 花样"
  WriteRegStr SHCTX "Software\Classes\${KOLVAR_PROGID}\DefaultIcon" "" "$INSTDIR\kolvar.exe,0"
  WriteRegStr SHCTX "Software\Classes\${KOLVAR_PROGID}\shell" "" "open"
  WriteRegStr SHCTX "Software\Classes\${KOLVAR_PROGID}\shell\open" "" "用 Kolvar 转换"
  WriteRegStr SHCTX "Software\Classes\${KOLVAR_PROGID}\shell\open\command" "" \
    '"$INSTDIR\kolvar.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
kolvar_association_done:
!macroend

; Removes the file type. .000 goes back to the program that owned it before, or to nobody;
; left as it is when another program has taken it since.
!macro KolvarRemoveAssociation
  DeleteRegKey SHCTX "Software\Classes\${KOLVAR_PROGID}"
  ReadRegStr $0 SHCTX "Software\Classes\.000" ""
  StrCmp $0 "${KOLVAR_PROGID}" 0 kolvar_unassociation_done
  ReadRegStr $1 SHCTX "Software\Classes\.000" "KolvarPrevious"
  DeleteRegValue SHCTX "Software\Classes\.000" "KolvarPrevious"
  StrCmp $1 "" 0 kolvar_unassociation_restore
  DeleteRegValue SHCTX "Software\Classes\.000" ""
  DeleteRegKey /ifempty SHCTX "Software\Classes\.000"
  Goto kolvar_unassociation_notify
kolvar_unassociation_restore:
  WriteRegStr SHCTX "Software\Classes\.000" "" "$1"
kolvar_unassociation_notify:
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
kolvar_unassociation_done:
!macroend

; After the installer's own key: the vendor key it leaves empty, and the dialog's settings of
; the user who uninstalls (the remembered folder). Runs twice; the second time finds nothing.
!macro KolvarRemoveSettings
  DeleteRegKey /ifempty SHCTX "Software\Kolvar"
  DeleteRegKey HKCU "Software\Kolvar"
!macroend
!endif
