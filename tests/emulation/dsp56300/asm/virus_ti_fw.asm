; Test firmware for the Virus set-ups with a second ESAI (the Snow and the
; TI's two DSPs), loaded straight into program memory. ESAI_1 runs three
; slots a frame: its transmitter 0 sends a counter that rises by one a slot
; (slot 1 carries the control word to the other DSP), transmitter 2 the
; main input of the last slot; its receivers keep
; receiver 0 of slot 0 (the other DSP's control word) and receiver 1 of
; slot 1 (where the TI hands DSP A the host input). The main ESAI runs two
; slots: transmitter 2 sends the last control word received, transmitters
; 0 and 3 the main input of the same slot plus the kept ESAI_1 input. A note
; hand-over sequence sits unreached at p:$300. ESAI_1's registers lie at
; short Y addresses that a56 cannot encode; those moves are written as words.
; X memory: $10 counter, $11 main input, $12 control word, $13 ESAI_1 input,
; $14 ESAI_1 receive slot.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rx0
	org	p:$38
	jsr	tx0
	org	p:$70
	jsr	rx1
	org	p:$78
	jsr	tx1

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$12
	move	b1,x:$13
	move	b1,x:$14
	move	#>$000400,y0
	dc	$04C636			; movep y0,y:<<$ffff96 (ESAI_1 TCCR: three slots)
	dc	$04C638			; movep y0,y:<<$ffff98 (ESAI_1 RCCR)
	move	#>$400005,y0
	dc	$04C635			; movep y0,y:<<$ffff95 (ESAI_1 TCR: TE0, TE2, transmit interrupt)
	move	#>$400003,y0
	dc	$04C637			; movep y0,y:<<$ffff97 (ESAI_1 RCR: RE0, RE1, receive interrupt)
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR)
	move	#>$400001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
	move	#>$40000D,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, TE2, TE3, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

rx0	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	a1,x:$11
	rti

tx0	move	x:$12,a
	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	move	x:$11,a
	move	x:$13,x0
	add	x0,a
	dc	$04CEC3			; movep a,x:<<$ffffa3 (TX3)
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

; slot 0 is the one whose interrupt sees the frame sync (RFS, bit 6)
rx1	dc	$044F33			; movep y:<<$ffff93,b (ESAI_1 status)
	move	#>$000040,y1
	and	y1,b
	tst	b
	jeq	rx1n
	clr	b
	move	b1,x:$14
	dc	$044E28			; movep y:<<$ffff88,a (ESAI_1 RX0)
	move	a1,x:$12
	rti
rx1n	move	x:$14,b
	move	#>1,y1
	add	y1,b
	move	b1,x:$14
	cmp	y1,b
	jne	rx1e
	dc	$044E29			; movep y:<<$ffff89,a (ESAI_1 RX1)
	move	a1,x:$13
rx1e	rti

tx1	move	x:$10,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$10
	dc	$04CE20			; movep a,y:<<$ffff80 (ESAI_1 TX0)
	move	x:$11,a
	dc	$04CE22			; movep a,y:<<$ffff82 (ESAI_1 TX2)
	rti

	org	p:$300
handover dc	$242800,$44F045,$000000,$0AE5AF,$200045,$0AE5AF
