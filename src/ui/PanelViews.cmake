# The main panel, its source strips and effects panel, and the settings
# window: their view models and controls in C++, their layout in the QML
# module Velmora.Panel (which builds on Velmora.Ui).

set(panel_qml_files
    qml/AddSourceRow.qml
    qml/BalanceFader.qml
    qml/BipolarSlider.qml
    qml/EffectsPanel.qml
    qml/FaderSlider.qml
    qml/MenuRow.qml
    qml/MiniVU.qml
    qml/MuteSlash.qml
    qml/PopoverView.qml
    qml/PresetPrompt.qml
    qml/SettingsView.qml
    qml/SourceStrip.qml
    qml/VolumeRow.qml
)
foreach(file ${panel_qml_files})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()

qt_add_library(velmora_panel STATIC)
qt_add_qml_module(velmora_panel
    URI Velmora.Panel
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Velmora/Panel
    VERSION 1.0
    IMPORTS Velmora.Ui
    QML_FILES ${panel_qml_files}
    SOURCES
        BalanceFader.cpp BalanceFader.h
        BipolarSlider.cpp BipolarSlider.h
        EffectsPanelModel.cpp EffectsPanelModel.h
        FaderSlider.cpp FaderSlider.h
        GradientText.cpp GradientText.h
        MainPanelModel.cpp MainPanelModel.h
        MiniVU.cpp MiniVU.h
        MuteToggle.cpp MuteToggle.h
        PresetMenu.cpp PresetMenu.h
        RoundLogo.cpp RoundLogo.h
        SliderGesture.cpp SliderGesture.h
        SliderInput.cpp SliderInput.h
        SettingsModel.cpp SettingsModel.h
        SettingsOptions.cpp SettingsOptions.h
        SourceIcon.cpp SourceIcon.h
        SourceMenu.cpp SourceMenu.h
        SourceStripModel.cpp SourceStripModel.h
        Translate.h
        ViewBinding.h
        VolumeRowModel.cpp VolumeRowModel.h
)
target_link_libraries(velmora_panel PUBLIC
    velmora_ui velmora_settings velmora_engine velmora_daw velmora_presets velmora_effects velmora_sources velmora_platform
    Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Widgets)
